# The release: cmake -P cmake/release.cmake makes dist/ at the top of the source, holding a .deb for
# each of Debian 12's release architectures and the two Windows zips, each with its .sha256. Each
# package is built by its own toolchain in build/dist/NAME, without the tests, and checked before it
# is put into dist/: a .deb by check_package.py (its name, checksum and Depends), lintian and the
# cases, run on its unpacked program under the emulator that its toolchain file names; a zip by
# check_package.py. dist/ holds packages only once every one of them has passed.
cmake_minimum_required(VERSION 3.25)
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH source)
set(dist ${source}/dist)
set(work ${source}/build/dist)
find_program(PYTHON python3 REQUIRED)
find_program(LINTIAN lintian REQUIRED)
find_program(APT_GET apt-get REQUIRED)

# Runs a command, shown first, and stops the release if it fails.
function(run)
  cmake_parse_arguments(PARSE_ARGV 0 run "" "DIR" "")
  list(JOIN run_UNPARSED_ARGUMENTS " " shown)
  message(STATUS "+ ${shown}")
  if(NOT run_DIR)
    set(run_DIR ${source})
  endif()
  execute_process(COMMAND ${run_UNPARSED_ARGUMENTS} WORKING_DIRECTORY ${run_DIR}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "release: ${shown}: expected status 0, got ${status}")
  endif()
endfunction()

# Builds the program with the toolchain file cmake/TOOLCHAIN.cmake (none: this machine's compiler)
# in build/dist/NAME and makes its package there with cpack -G GENERATOR; sets the variables
# dir (that folder), objdump (its toolchain's), version, arch (Debian's name, for a .deb) and
# package (its path).
function(build name toolchain generator)
  set(dir ${work}/${name})
  file(REMOVE_RECURSE ${dir})
  set(configure -S ${source} -B ${dir} -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF)
  if(toolchain)
    list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${source}/cmake/${toolchain}.cmake)
  endif()
  run(${CMAKE_COMMAND} ${configure})
  run(${CMAKE_COMMAND} --build ${dir} --parallel)
  include(${dir}/CPackConfig.cmake)
  set(cpack ${CMAKE_CPACK_COMMAND} -G ${generator})
  if(generator STREQUAL "DEB")
    set(arch ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
    if(NOT arch)
      execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE arch
                      OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    else()
      # dpkg-shlibdeps reads the C library of the package's own architecture from its package.
      run(${APT_GET} download libc6:${arch} DIR ${dir})
      file(GLOB libc6 ${dir}/libc6_*_${arch}.deb)
      list(APPEND cpack -D SUM_REPORT_LIBC6_DEB=${libc6})
    endif()
    set(package ${dir}/sum-report_${CPACK_PACKAGE_VERSION}_${arch}.deb)
  else()
    set(package ${dir}/${CPACK_PACKAGE_FILE_NAME}.zip)
  endif()
  # cpack gives the files it writes the modes that the umask leaves.
  run(sh -c "umask 022 && exec \"$@\"" sh ${cpack} DIR ${dir})
  load_cache(${dir} READ_WITH_PREFIX "" CMAKE_OBJDUMP)
  set(dir ${dir} PARENT_SCOPE)
  set(objdump ${CMAKE_OBJDUMP} PARENT_SCOPE)
  set(version ${CPACK_PACKAGE_VERSION} PARENT_SCOPE)
  set(arch ${arch} PARENT_SCOPE)
  set(package ${package} PARENT_SCOPE)
endfunction()

# The emulator that a Linux toolchain file names, with its options; nothing for this machine's.
function(emulator toolchain)
  set(CMAKE_CROSSCOMPILING_EMULATOR)
  if(toolchain)
    unset(SUM_REPORT_QEMU)
    unset(SUM_REPORT_QEMU CACHE)
    include(${source}/cmake/${toolchain}.cmake)
    if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
      message(FATAL_ERROR "release: no ${qemu} (qemu-user) to run the program of ${toolchain}")
    endif()
  endif()
  set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR} PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${work} ${dist})
set(made)
# Debian 12's release architectures: amd64, built by this machine's compiler, and the others.
foreach(toolchain "" i686-linux-gnu aarch64-linux-gnu arm-linux-gnueabi arm-linux-gnueabihf
                  powerpc64le-linux-gnu s390x-linux-gnu mips64el-linux-gnuabi64)
  set(name native)
  if(toolchain)
    set(name ${toolchain})
  endif()
  build(${name} "${toolchain}" DEB)
  run(${PYTHON} ${source}/tests/check_package.py deb ${package} ${version} --arch ${arch}
      --objdump ${objdump} --unpack ${dir}/unpacked)
  run(${LINTIAN} --fail-on error,warning ${package})
  emulator("${toolchain}")
  set(options)
  if(emulator)
    # The largest limit once: under an emulator it takes from seconds to a minute.
    set(options --largest-once)
  endif()
  run(${PYTHON} ${source}/tests/sum_report_test.py cases ${options} --
      ${emulator} ${dir}/unpacked/usr/bin/sum_report)
  list(APPEND made ${package})
endforeach()

foreach(toolchain i686-w64-mingw32 x86_64-w64-mingw32)
  build(${toolchain} ${toolchain} ZIP)
  run(${PYTHON} ${source}/tests/check_package.py zip ${package} ${version}
      --objdump ${objdump} --license ${source}/LICENSE --unpack ${dir}/unpacked)
  list(APPEND made ${package})
endforeach()

file(MAKE_DIRECTORY ${dist})
set(sums)
foreach(package IN LISTS made)
  file(COPY ${package} ${package}.sha256 DESTINATION ${dist})
  get_filename_component(name ${package} NAME)
  list(APPEND sums ${name}.sha256)
endforeach()
run(sha256sum -c ${sums} DIR ${dist})
