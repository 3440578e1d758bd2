# Series of the lengths and kinds a caller smooths many of at once: empty,
# one to three values, and 20 to 200 values of random walks, noise and
# repeated integers (ties of energies).
many_series <- function(count, seed = 1) {
  set.seed(seed)
  lapply(seq_len(count), function(i) {
    n <- sample(c(0:3, 20:200), 1)
    switch(sample(3, 1), cumsum(rnorm(n)), rnorm(n), as.double(sample(-3:3, n, TRUE)))
  })
}
