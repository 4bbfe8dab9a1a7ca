# Run by cpack once it has made the packages (CPACK_POST_BUILD_SCRIPTS): writes SHA256SUMS beside
# them, in the form that sha256sum -c reads, so that a download can be checked against it.
set(sums "")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(SHA256 ${package} sum)
  get_filename_component(name ${package} NAME)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS "${sums}")
