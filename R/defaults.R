# The default tolerance. A window of half-width w holds 2(w - 1) of the
# n - 1 differences of a series, so on an evenly rough series its energy is
# about 2(w - 1) / (n - 1) of the whole. The default lets windows of the
# largest half-width pass there with room to spare, and no more: a stretch
# much rougher than the series' average, or a jump, still narrows them.
# (Provisional constant; its measurement belongs in the vignette.)
adaptive_tolerance <- function(n, max_half_width = 10) {
  room <- 2
  if (n < 2) return(1)
  min(1, room * 2 * (max_half_width - 1) / (n - 1))
}
