# Checks the Debian package build_package.cmake made with dpkg-deb: it holds exactly the
# programs (stripped), their desktop entries, manual pages and metainfo, the icon, the
# copyright file, the changelog and lintian's overrides, under /usr; the changelog is of its
# version; its description is DESCRIPTION's text as it is; its Depends
# names the package of every library the programs link, and no development package.
# Usage: cmake -DOUT=... -DPROGRAMS=a,b -DICON=name -DDESCRIPTION=file -P check_package.cmake
cmake_minimum_required(VERSION 3.25)
foreach(tool dpkg-deb dpkg-architecture readelf dpkg)
  find_program(found_${tool} ${tool})
  if(NOT found_${tool})
    message(FATAL_ERROR "${tool} is missing: install the Debian packages dpkg-dev and binutils (scripts/setup.sh --test does)")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/find_package_file.cmake)
set(debs ${deb})
set(problems "")

string(REPLACE "," ";" programs "${PROGRAMS}")
set(expected ./usr/share/icons/hicolor/scalable/apps/${ICON}.svg
             ./usr/share/doc/pictorn/copyright ./usr/share/doc/pictorn/changelog.Debian.gz
             ./usr/share/lintian/overrides/pictorn)
foreach(program IN LISTS programs)
  list(APPEND expected ./usr/bin/${program} ./usr/share/applications/pictorn-${program}.desktop
       ./usr/share/man/man1/${program}.1.gz ./usr/share/metainfo/io.github.pictorn.${program}.metainfo.xml)
endforeach()
list(SORT expected)
execute_process(COMMAND dpkg-deb --contents ${debs} OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(files "")
foreach(line IN LISTS lines)
  # Folders end with '/'; every other entry is a file of the package.
  if(line MATCHES " (\\./[^ ]*[^/])$")
    list(APPEND files ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT files)
if(NOT files STREQUAL expected)
  string(APPEND problems "the package holds\n  ${files}\nnot\n  ${expected}\n")
endif()

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE)
# Libraries of this architecture sit in its multiarch folder (other folders hold i386's and the like).
execute_process(COMMAND dpkg-architecture -qDEB_HOST_MULTIARCH OUTPUT_VARIABLE multiarch OUTPUT_STRIP_TRAILING_WHITESPACE)
foreach(field Package Version Architecture Depends Description)
  execute_process(COMMAND dpkg-deb --field ${debs} ${field} OUTPUT_VARIABLE value_${field} OUTPUT_STRIP_TRAILING_WHITESPACE)
endforeach()
if(NOT value_Package STREQUAL "pictorn")
  string(APPEND problems "Package is '${value_Package}', not pictorn\n")
endif()
if(NOT value_Architecture STREQUAL arch)
  string(APPEND problems "Architecture is '${value_Architecture}', not ${arch}\n")
endif()

# The extended description: the file's lines, each after one space, "." for an empty one.
file(READ ${DESCRIPTION} description)
string(REGEX REPLACE "\n+$" "" description "${description}")
string(REGEX REPLACE "\n\n" "\n.\n" description "${description}")
string(REGEX REPLACE "\n" "\n " description "${description}")
string(FIND "${value_Description}" "\n " summary_end)
math(EXPR extended_start "${summary_end} + 2")
string(SUBSTRING "${value_Description}" ${extended_start} -1 extended)
if(NOT extended STREQUAL description)
  string(APPEND problems "the package's extended description is\n${extended}\nnot ${DESCRIPTION}'s\n${description}\n")
endif()

# Depends, as package names: "libc6 (>= 2.34), libgtk-3-0 (>= 3.21.4)" -> libc6;libgtk-3-0
string(REGEX REPLACE " *\\([^)]*\\)" "" depends "${value_Depends}")
string(REGEX REPLACE " *[,|] *" ";" depends "${depends}")
foreach(package IN LISTS depends)
  if(package MATCHES "-dev$")
    string(APPEND problems "Depends names the development package ${package}\n")
  endif()
endforeach()

set(unpacked ${OUT}/check_package)
file(REMOVE_RECURSE ${unpacked})
execute_process(COMMAND dpkg-deb --extract ${debs} ${unpacked} COMMAND_ERROR_IS_FATAL ANY)

# The changelog's latest entry is of this version.
set(changelog ${unpacked}/usr/share/doc/pictorn/changelog.Debian.gz)
if(EXISTS ${changelog})
  execute_process(COMMAND gzip -dc ${changelog} OUTPUT_VARIABLE changes COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCH "^[^\n]*" latest "${changes}")
  if(NOT latest MATCHES "^pictorn \\(([^)]*)\\) " OR NOT CMAKE_MATCH_1 STREQUAL value_Version)
    string(APPEND problems "the changelog's latest entry, '${latest}', is not of the version ${value_Version}\n")
  endif()
endif()

# The libraries the programs link, by the packages that hold them.
set(program_files "")
foreach(program IN LISTS programs)
  list(APPEND program_files ${unpacked}/usr/bin/${program})
endforeach()
set(sonames "")
foreach(file IN LISTS program_files)
  if(NOT EXISTS ${file})
    continue()  # the list of files above says it is missing
  endif()
  execute_process(COMMAND readelf --dynamic ${file} OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
  foreach(entry IN LISTS needed)
    string(REGEX REPLACE "Shared library: \\[(.*)\\]" "\\1" soname "${entry}")
    list(APPEND sonames ${soname})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES sonames)
if(sonames STREQUAL "")
  string(APPEND problems "the programs link no shared library: readelf found none in ${program_files}\n")
endif()
execute_process(COMMAND dpkg --search ${sonames} OUTPUT_VARIABLE owners ERROR_QUIET)
set(owners "\n${owners}\n")
foreach(soname IN LISTS sonames)
  string(REPLACE "." "\\." soname_pattern "${soname}")
  string(REPLACE "+" "\\+" soname_pattern "${soname_pattern}")
  if(NOT owners MATCHES "\n([^:\n]+)(:[a-z0-9]+)?: [^\n]*/${multiarch}/${soname_pattern}\n")
    string(APPEND problems "no installed package holds ${soname}, which the programs link\n")
  elseif(NOT CMAKE_MATCH_1 IN_LIST depends)
    string(APPEND problems "${soname} is in ${CMAKE_MATCH_1}, which Depends does not name: ${value_Depends}\n")
  endif()
endforeach()

# The programs are stripped: no symbol table, no debug information.
foreach(program IN LISTS programs)
  execute_process(COMMAND readelf --section-headers ${unpacked}/usr/bin/${program} OUTPUT_VARIABLE sections)
  if(sections MATCHES "\\.symtab|\\.debug_")
    string(APPEND problems "usr/bin/${program} is not stripped\n")
  endif()
endforeach()

file(REMOVE_RECURSE ${unpacked})
if(NOT problems STREQUAL "")
  message(FATAL_ERROR "${debs}:\n${problems}")
endif()
message(STATUS "pictorn package: ${files}; Depends: ${value_Depends}")
