# The two native routines, looked up by their symbol names once, when the
# package is loaded. .Call("vdpg", ..., PACKAGE = "vdar") would search the
# library's symbol table on every call (a microsecond or more, a fifth of
# the native call on a short series); the address found here is that of
# the same symbol, still unregistered.
vdpg_routine <- NULL
vdp2w_routine <- NULL

.onLoad <- function(libname, pkgname) {
  namespace <- parent.env(environment())
  for (name in c("vdpg", "vdp2w")) {
    address <- getNativeSymbolInfo(name, PACKAGE = "vdar")$address
    assign(paste0(name, "_routine"), address, envir = namespace)
  }
}
