# Read by cpack before it makes a .deb (through CPackOptions.cmake). dpkg-shlibdeps, which gives the
# package's Depends, looks up the program's C library in the dpkg database. For a package of another
# architecture than this machine's it finds it only where that architecture's libc6 is installed
# beside this one's (multiarch), which Debian allows only at the same version, and security updates
# reach some architectures only. Elsewhere cpack -D SUM_REPORT_LIBC6_DEB=FILE names the package
# that apt-get download libc6:ARCH fetches, and dpkg-shlibdeps reads it from a database of its own.
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE host
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(arch "${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}")
if(arch STREQUAL "" OR arch STREQUAL host)
  return()
endif()
if(NOT SUM_REPORT_LIBC6_DEB)
  execute_process(COMMAND dpkg-query -W -f=\${Status} libc6:${arch} OUTPUT_VARIABLE status
                  ERROR_QUIET)
  if(NOT status STREQUAL "install ok installed")
    # CPack would otherwise make the package with no Depends at all.
    message(FATAL_ERROR "the package's Depends needs ${arch}'s C library: dpkg --add-architecture "
                        "${arch} && apt-get update && apt-get install libc6:${arch}, or apt-get "
                        "download libc6:${arch} and cpack -D SUM_REPORT_LIBC6_DEB=that file")
  endif()
  return()
endif()

execute_process(COMMAND dpkg-deb -f ${SUM_REPORT_LIBC6_DEB} OUTPUT_VARIABLE fields
                COMMAND_ERROR_IS_FATAL ANY)
if(NOT fields MATCHES "^Package: libc6\n" OR NOT fields MATCHES "\nArchitecture: ${arch}\n")
  message(FATAL_ERROR "${SUM_REPORT_LIBC6_DEB}: expected the package libc6 of ${arch}")
endif()
set(db ${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/libc6-${arch})
file(REMOVE_RECURSE ${db})
file(MAKE_DIRECTORY ${db}/root ${db}/control ${db}/admin/info ${db}/admin/updates
     ${db}/admin/triggers)
execute_process(COMMAND dpkg-deb -x ${SUM_REPORT_LIBC6_DEB} ${db}/root COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND dpkg-deb -e ${SUM_REPORT_LIBC6_DEB} ${db}/control COMMAND_ERROR_IS_FATAL ANY)
# The database: libc6 installed, with the files unpacked under root, and its symbols and shlibs.
string(REGEX REPLACE "^(Package: libc6\n)" "\\1Status: install ok installed\n" fields "${fields}")
file(WRITE ${db}/admin/status "${fields}")
file(WRITE ${db}/admin/arch "${host}\n${arch}\n")
file(WRITE ${db}/admin/info/format "1\n")
file(GLOB_RECURSE files LIST_DIRECTORIES true ${db}/root/*)
list(JOIN files "\n" files)
file(WRITE ${db}/admin/info/libc6:${arch}.list "${files}\n")
foreach(part symbols shlibs)
  file(COPY_FILE ${db}/control/${part} ${db}/admin/info/libc6:${arch}.${part})
endforeach()

execute_process(COMMAND dpkg-architecture -a ${arch} -qDEB_HOST_MULTIARCH OUTPUT_VARIABLE multiarch
                ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${db}/root/lib/${multiarch}
                                                ${db}/root/usr/lib/${multiarch})
# CPack finds dpkg-shlibdeps no more once it is set, and runs it with what follows.
set(SHLIBDEPS_EXECUTABLE ${SHLIBDEPS_EXECUTABLE} --admindir=${db}/admin)
