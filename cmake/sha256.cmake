# Run by cpack once it has made the packages (CPACK_POST_BUILD_SCRIPTS): writes NAME.sha256 beside
# each package NAME, in the form that sha256sum -c reads. One file a package, named after it, so
# that downloads of several kept in one folder do not overwrite each other's.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(SHA256 ${package} sum)
  get_filename_component(name ${package} NAME)
  file(WRITE ${CPACK_PACKAGE_DIRECTORY}/${name}.sha256 "${sum}  ${name}\n")
endforeach()
