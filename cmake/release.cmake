# The release: cmake -P cmake/release.cmake makes dist/ at the top of the source, holding a .deb for
# each of Debian 12's release architectures (cmake/debian/architectures), the two Windows zips and
# the source tarball, each with its .sha256, all of the version of the newest changelog entry.
# First it checks that it has everything it needs (the packages of cmake/debian/packages among
# them), and stops having built nothing when it does not, naming each missing piece and the
# command that supplies it; -DCHECK_ONLY=ON stops there in any case. The tarball holds the tracked
# files of the commit checked out, and is checked by check_package.py and by the README's test
# command, run in a copy of it unpacked, with no git. Each package is built by its own toolchain
# in build/dist/NAME, without the tests, and checked before it is put into dist/: a .deb by
# check_package.py (its name, version, times, sections, checksum, Depends and lintian) and the
# cases, run on its unpacked program under the emulator that its toolchain file names; a zip by
# check_package.py. dist/ holds packages only once every one of them has passed, and then exactly
# those of the list. tests/checks_test.py makes each check before the first build fail.
cmake_minimum_required(VERSION 3.25)
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH source)
set(dist ${source}/dist)
set(work ${source}/build/dist)
include(${source}/cmake/changelog.cmake)
set(version ${SUM_REPORT_CHANGELOG_VERSION})
set(changelog ${source}/cmake/debian/changelog)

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
      # dpkg-shlibdeps reads the C library of the package's own architecture from its package,
      # fetched before anything was built.
      list(APPEND cpack -D SUM_REPORT_LIBC6_DEB=${libc6_${arch}})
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

# Debian's architectures of the release, in the list's order, and the toolchain file of each
# (none: this machine's compiler builds the first).
file(STRINGS ${source}/cmake/debian/architectures lines REGEX "^[a-z]")
set(arches)
foreach(line IN LISTS lines)
  string(REGEX REPLACE " +" ";" line "${line}")
  list(GET line 0 arch)
  list(APPEND arches ${arch})
  set(toolchain_${arch})
  if(line MATCHES ";")
    list(GET line 1 toolchain_${arch})
  endif()
endforeach()
list(GET arches 0 native)
list(SUBLIST arches 1 -1 foreign)
set(windows i686-w64-mingw32 x86_64-w64-mingw32)

# What the release needs, each missing piece with the command that supplies it; nothing is built
# until none is missing. The programs that it looks for and their packages are the list's, those
# of its groups build, test (the test command runs on the tarball) and release.
set(missing)
set(packages)
set(added)
set(update OFF)
macro(need what command)
  list(APPEND missing "  ${what}: ${command}")
endmacro()
set(package_list ${source}/cmake/debian/packages)
file(STRINGS ${package_list} rows REGEX "^[a-z]")
set(programs)
foreach(row IN LISTS rows)
  if(NOT row MATCHES "^([^ ]+) +([a-z]+) +([^ ]+) +(.+)$")
    message(FATAL_ERROR "release: ${package_list}: expected a package, its group, its programs and what "
                        "needs it; got \"${row}\"")
  endif()
  set(package ${CMAKE_MATCH_1})
  set(group ${CMAKE_MATCH_2})
  string(REPLACE "," ";" names ${CMAKE_MATCH_3})
  set(why "${CMAKE_MATCH_4}")
  if(group MATCHES "^(build|test|release)$" AND NOT names STREQUAL "-")
    foreach(program IN LISTS names)
      set(package_${program} ${package})
      set(why_${program} "${why}")
      list(APPEND programs ${program})
    endforeach()
  endif()
endforeach()
# Each toolchain file's compiler and emulator, which the list must name.
function(toolchain_programs toolchain)
  include(${source}/cmake/${toolchain}.cmake)
  set(toolchain_programs ${triple}-g++ ${qemu} PARENT_SCOPE)
endfunction()
foreach(arch IN LISTS foreign windows)
  set(toolchain ${arch})
  set(why "the zip of ${arch}")
  if(DEFINED toolchain_${arch})
    set(toolchain ${toolchain_${arch}})
    set(why "the .deb for ${arch}")
  endif()
  toolchain_programs(${toolchain})
  foreach(program IN LISTS toolchain_programs)
    if(NOT DEFINED package_${program})
      message(FATAL_ERROR "release: cmake/debian/packages names no package of ${program}, which "
                          "cmake/${toolchain}.cmake needs for ${why}")
    endif()
    set(why_${program} "${why}")
    set(why "the cases of ${why}")
  endforeach()
endforeach()
foreach(program IN LISTS programs)
  find_program(found_${program} ${program})
  if(NOT found_${program})
    need("${program} (${why_${program}})" "apt-get install ${package_${program}}")
    list(APPEND packages ${package_${program}})
  endif()
endforeach()
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE host
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT host STREQUAL native)
  need("this machine's architecture, ${host}" "the release is made on ${native}, whose compiler builds its .deb")
endif()
# Each foreign architecture known to dpkg and in apt's lists, where apt-get download finds its C
# library. apt reads its lists afresh at each call here, for seconds: one call asks for them all.
execute_process(COMMAND dpkg --print-foreign-architectures OUTPUT_VARIABLE known)
string(REGEX REPLACE "\n" ";" known "${known}")
set(libc6 ${foreign})
list(TRANSFORM libc6 PREPEND libc6:)
set(policy)
if(found_apt-cache)
  execute_process(COMMAND apt-cache policy ${libc6} OUTPUT_VARIABLE policy ERROR_QUIET)
endif()
foreach(arch IN LISTS foreign)
  if(NOT arch IN_LIST known)
    need("${arch}, a foreign architecture unknown to dpkg" "dpkg --add-architecture ${arch} && apt-get update")
    list(APPEND added ${arch})
    set(update ON)
  elseif(found_apt-cache AND NOT policy MATCHES "(^|\n)libc6:${arch}:\n  Installed: [^\n]*\n  Candidate: [0-9]")
    need("libc6:${arch}, not in apt's lists" "apt-get update")
    set(update ON)
  endif()
endforeach()
# The tarball holds the commit's tracked files: a changed one would be left out as it stands, an
# untracked one left out altogether. git stash keeps untracked files where they are.
if(found_git)
  execute_process(COMMAND git -C ${source} status --porcelain --untracked-files=all
                  OUTPUT_VARIABLE changed RESULT_VARIABLE status ERROR_VARIABLE error
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "\n" ";" lines "${changed}")
  set(tracked)
  set(untracked)
  foreach(line IN LISTS lines)
    string(SUBSTRING "${line}" 3 -1 name)
    if(line MATCHES "^[?][?] ")
      list(APPEND untracked ${name})
    else()
      list(APPEND tracked ${name})
    endif()
  endforeach()
  list(JOIN tracked " " tracked)
  list(JOIN untracked " " untracked)
  if(NOT status EQUAL 0)
    need("a git work tree, whose commit the tarball holds (git status: ${error})"
         "run the release in a clone of the project")
  endif()
  if(tracked)
    need("tracked files as the commit has them, for the tarball (changed: ${tracked})"
         "git commit -a, or git stash")
  endif()
  if(untracked)
    need("no untracked file, which the tarball would leave out (${untracked})"
         "git add them and git commit, or git stash -u, or remove them")
  endif()
endif()
if(missing)
  set(all)
  foreach(arch IN LISTS added)
    list(APPEND all "dpkg --add-architecture ${arch}")
  endforeach()
  if(update OR packages)
    list(APPEND all "apt-get update")
  endif()
  if(packages)
    list(REMOVE_DUPLICATES packages)
    list(JOIN packages " " packages)
    list(APPEND all "apt-get install ${packages}")
  endif()
  list(JOIN all " && " all)
  list(JOIN missing "\n" missing)
  if(all)
    set(all "\nAll of them, as root:\n  ${all}")
  endif()
  message(FATAL_ERROR "release: nothing was built; it needs\n${missing}${all}")
endif()
if(CHECK_ONLY)
  message(STATUS "release: it has all that it needs")
  return()
endif()

file(REMOVE_RECURSE ${work} ${dist})
# Each foreign architecture's C library, for dpkg-shlibdeps: apt-get download needs a package
# mirror, as apt-get install does.
file(MAKE_DIRECTORY ${work}/libc6)
run(apt-get download ${libc6} DIR ${work}/libc6)
# One for each: without its own, cpack would take a libc6 that happens to be installed (i386's,
# for Wine).
foreach(arch IN LISTS foreign)
  file(GLOB libc6_${arch} ${work}/libc6/libc6_*_${arch}.deb)
  list(LENGTH libc6_${arch} count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "release: apt-get download: expected one libc6_*_${arch}.deb, got ${count}")
  endif()
endforeach()

# The source tarball: the tracked files of the commit checked out, in git's order, under one
# folder, with the commit's time and git's owner and modes (tar.umask set, whatever the config
# says), compressed with no name or time. Made twice, the second time under another umask, it
# must come out the same.
set(top sum_report-${version})
set(tarball ${work}/${top}.tar.gz)
foreach(copy "022 ${tarball}" "077 ${work}/again.tar.gz")
  separate_arguments(copy)
  run(sh -c "umask $1 && git -c tar.umask=0022 archive --format=tar --prefix=$3/ HEAD | gzip -9n > $2"
      sh ${copy} ${top})
endforeach()
# Its name, its one top folder and the bytes of the second against the changelog and the first.
run(python3 ${source}/tests/check_package.py tarball ${tarball} --changelog ${changelog}
    --again ${work}/again.tar.gz)
file(SHA256 ${tarball} sum)
file(WRITE ${tarball}.sha256 "${sum}  ${top}.tar.gz\n")
# Unpacked, it must build and pass the README's test command as it stands, with no git to be
# found: a git that fails first on PATH, and no .git above it within reach.
set(unpacked ${work}/tarball)
file(MAKE_DIRECTORY ${unpacked} ${work}/no-git)
run(tar -xzf ${tarball} DIR ${unpacked})
file(WRITE ${work}/no-git/git "#!/bin/sh\necho 'git: not for a build from the tarball' >&2\nexit 127\n")
file(CHMOD ${work}/no-git/git PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(READ ${unpacked}/${top}/README.md readme)
if(NOT readme MATCHES "\n<!-- test command[^\n]*\n```[a-z]*\n([^\n]+)\n")
  message(FATAL_ERROR "release: README.md: no test command")
endif()
run(${CMAKE_COMMAND} -E env --unset=GIT_DIR --unset=GIT_WORK_TREE PATH=${work}/no-git:$ENV{PATH}
    GIT_CEILING_DIRECTORIES=${unpacked} sh -c "${CMAKE_MATCH_1}" DIR ${unpacked}/${top})
set(made ${tarball})

foreach(arch IN LISTS arches)
  set(toolchain ${toolchain_${arch}})
  set(name native)
  if(toolchain)
    set(name ${toolchain})
  endif()
  build(${name} "${toolchain}" DEB)
  run(python3 ${source}/tests/check_package.py deb ${package} ${version} --changelog ${changelog}
      --arch ${arch} --objdump ${objdump} --unpack ${dir}/unpacked)
  emulator("${toolchain}")
  set(options)
  if(emulator)
    # The largest limit once: under an emulator it takes from seconds to a minute.
    set(options --largest-once)
  endif()
  run(python3 ${source}/tests/sum_report_test.py cases ${options} --
      ${emulator} ${dir}/unpacked/usr/bin/sum_report)
  list(APPEND made ${package})
endforeach()

foreach(toolchain IN LISTS windows)
  build(${toolchain} ${toolchain} ZIP)
  run(python3 ${source}/tests/check_package.py zip ${package} ${version} --changelog ${changelog}
      --objdump ${objdump} --license ${source}/LICENSE --unpack ${dir}/unpacked)
  list(APPEND made ${package})
endforeach()

# dist/: what was made and checked, and exactly the packages that the list of architectures and
# the two Windows builds call for.
file(MAKE_DIRECTORY ${dist})
foreach(package IN LISTS made)
  file(COPY ${package} ${package}.sha256 DESTINATION ${dist})
endforeach()
set(expected ${top}.tar.gz sum_report-${version}-win32.zip sum_report-${version}-win64.zip)
foreach(arch IN LISTS arches)
  list(APPEND expected sum-report_${version}_${arch}.deb)
endforeach()
set(sums ${expected})
list(TRANSFORM sums APPEND .sha256)
list(APPEND expected ${sums})
list(SORT expected)
file(GLOB got RELATIVE ${dist} ${dist}/*)
list(SORT got)
if(NOT got STREQUAL expected)
  list(JOIN expected " " expected)
  list(JOIN got " " got)
  file(REMOVE_RECURSE ${dist})
  message(FATAL_ERROR "release: dist/: expected ${expected}\ngot ${got}")
endif()
run(sha256sum -c ${sums} DIR ${dist})
list(JOIN got "\n  " got)
message(STATUS "release ${version}: dist/ holds\n  ${got}")
