library(testthat)
library(vdar)

test_check("vdar")
