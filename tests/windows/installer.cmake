# The NSIS installer under Wine: a silent install (/S) into Program Files, the
# Start-menu shortcut, the manual (MANUAL: its files in the install folder)
# and its Start-menu entry, the entry in Apps & features (the uninstall key
# with the program's name, version, publisher and icon), the installed batch
# tool's --version, the "Velstra2 command prompt" shortcut, the "Run with
# Velstra2" verb of .toml files (its command run on a recipe), and a silent
# uninstall that removes the programs, the manual, the shortcuts, the verb
# and the registry keys. Wine's prefix is the one in WINEPREFIX. What Wine
# cannot show: Explorer's context menu itself, and the console the shortcut
# opens.
cmake_policy(SET CMP0009 NEW)
if(NOT EXISTS ${INSTALLER})
  message(FATAL_ERROR "no installer at ${INSTALLER}: make it with cpack first (scripts/windows does)")
endif()
set(prefix $ENV{WINEPREFIX})
if(NOT prefix)
  message(FATAL_ERROR "WINEPREFIX is not set")
endif()
get_filename_component(wine_dir ${WINE} DIRECTORY)
find_program(WINESERVER NAMES wineserver wineserver64 PATHS ${wine_dir} /usr/lib/wine REQUIRED)
set(folder "${prefix}/drive_c/Program Files/Velstra2")
set(start_menu "${prefix}/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Velstra2")

# Waits for every program in the prefix to end: the uninstaller runs as a
# copy of itself and returns at once.
function(wait_for_wine)
  execute_process(COMMAND ${WINESERVER} -w)
endfunction()

set(uninstall_key "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velstra2")
set(toml_key "HKLM\\Software\\Classes\\SystemFileAssociations\\.toml")
set(verb_key "${toml_key}\\shell\\Velstra2.Run")
set(vendor_key "HKLM\\Software\\The Velstra2 developers")

# The values of a registry key as NAME;VALUE;..., in `out`, and in `found`
# whether the key exists.
function(registry_key key out found)
  execute_process(COMMAND ${WINE} reg query "${key}" OUTPUT_VARIABLE text ERROR_QUIET RESULT_VARIABLE result)
  set(values "")
  string(REGEX MATCHALL "[^\r\n]+" lines "${text}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^    ([^ ].*[^ ]) +REG_[A-Z_]+ +(.*)$")
      list(APPEND values "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  set(${out} "${values}" PARENT_SCOPE)
  if(result EQUAL 0)
    set(${found} TRUE PARENT_SCOPE)
  else()
    set(${found} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The value NAME among VALUES (NAME;VALUE;... as registry_key gives them) in
# `out`, "(none)" when there is none.
function(value_of values name out)
  list(FIND values "${name}" at)
  set(value "(none)")
  if(at GREATER_EQUAL 0)
    math(EXPR at "${at} + 1")
    list(GET values ${at} value)
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(shortcuts out)
  file(GLOB_RECURSE found "${prefix}/drive_c/ProgramData/*Velstra2*.lnk" "${prefix}/drive_c/users/*Velstra2*.lnk")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The Start-menu shortcut NAME.lnk, which must name TARGET (in ANSI or
# UTF-16 text).
function(check_shortcut name target)
  shortcuts(links)
  set(found "")
  foreach(link IN LISTS links)
    get_filename_component(link_name "${link}" NAME)
    if(link_name STREQUAL "${name}.lnk")
      set(found "${link}")
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "no Start-menu shortcut ${name}.lnk (found: ${links})")
  endif()
  file(READ "${found}" bytes HEX)
  string(HEX "${target}" ansi)
  string(REGEX REPLACE "(..)" "\\100" utf16 "${ansi}")
  if(NOT bytes MATCHES "${ansi}" AND NOT bytes MATCHES "${utf16}")
    message(FATAL_ERROR "the shortcut ${found} does not name ${target}")
  endif()
  message(STATUS "the Start-menu shortcut ${found} names ${target}")
endfunction()

if(EXISTS "${folder}/Uninstall.exe")
  execute_process(COMMAND ${WINE} "C:\\Program Files\\Velstra2\\Uninstall.exe" /S)
  wait_for_wine()
endif()
file(REMOVE_RECURSE "${folder}")

execute_process(COMMAND ${WINE} ${INSTALLER} /S RESULT_VARIABLE result)
wait_for_wine()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the silent install failed (${result})")
endif()
set(installed velstra2-cli.exe LICENSE.txt THIRD-PARTY-LICENCES.txt Uninstall.exe ${MANUAL})
if(WITH_WINDOW)
  list(APPEND installed velstra2.exe)
endif()
foreach(file IN LISTS installed)
  if(NOT EXISTS "${folder}/${file}")
    message(FATAL_ERROR "not installed: ${folder}/${file}")
  endif()
endforeach()
# The Start-menu entry "Velstra2 manual" opens the manual's front page; the
# shortcut "Velstra2" starts the installed window program (whose first icon
# is the application icon).
check_shortcut("Velstra2 manual" "manual\\manual.html")
if(WITH_WINDOW)
  check_shortcut(Velstra2 velstra2.exe)
endif()

# Apps & features lists the program from its uninstall key.
registry_key("${uninstall_key}" values found)
if(NOT found)
  message(FATAL_ERROR "no uninstall entry ${uninstall_key}")
endif()
set(expected
  DisplayName "Velstra2"
  DisplayVersion "${VERSION}"
  Publisher "The Velstra2 developers"
  UninstallString "\"C:\\Program Files\\Velstra2\\Uninstall.exe\"")
if(WITH_WINDOW)
  list(APPEND expected DisplayIcon "C:\\Program Files\\Velstra2\\velstra2.exe")
endif()
while(expected)
  list(POP_FRONT expected name value)
  value_of("${values}" "${name}" actual)
  if(NOT actual STREQUAL value)
    message(FATAL_ERROR "the uninstall entry's ${name} is ${actual}, not ${value}")
  endif()
endwhile()
message(STATUS "the uninstall entry: ${values}")

execute_process(COMMAND ${WINE} "C:\\Program Files\\Velstra2\\velstra2-cli.exe" --version
  OUTPUT_VARIABLE version RESULT_VARIABLE result)
string(STRIP "${version}" version)
if(NOT result EQUAL 0 OR NOT version STREQUAL "velstra2-cli ${VERSION}")
  message(FATAL_ERROR "the installed velstra2-cli.exe --version said \"${version}\" (${result})")
endif()
message(STATUS "installed velstra2-cli.exe --version: ${version}")

# The console of the Start menu: cmd.exe, the program folder first on its
# PATH, in the user's Documents.
foreach(text IN ITEMS "cmd.exe" "PATH=C:\\Program Files\\Velstra2;%PATH%" "%USERPROFILE%\\Documents" "velstra2-cli.exe")
  check_shortcut("Velstra2 command prompt" "${text}")
endforeach()

# "Run with Velstra2" on .toml files, for all users, beside whatever owns
# the type; its command, run as Explorer would run it on a recipe, writes
# the recipe's lists.
registry_key("${verb_key}" values found)
value_of("${values}" "(Default)" title)
if(NOT found OR NOT title STREQUAL "Run with Velstra2")
  message(FATAL_ERROR "the verb ${verb_key} is missing or not titled \"Run with Velstra2\" (${values})")
endif()
registry_key("${verb_key}\\command" values found)
value_of("${values}" "(Default)" command)
if(NOT command STREQUAL "\"C:\\Program Files\\Velstra2\\velstra2-cli.exe\" run \"%1\"")
  message(FATAL_ERROR "the verb's command is ${command}")
endif()
registry_key("HKLM\\Software\\Classes\\.toml" values found)
if(values MATCHES "Velstra2")
  message(FATAL_ERROR "the installer took over the .toml file type: ${values}")
endif()
set(recipe_dir "${prefix}/drive_c/users/Public/velstra2-recipe")
file(REMOVE_RECURSE "${recipe_dir}")
file(MAKE_DIRECTORY "${recipe_dir}")
file(COPY_FILE "${MASK}" "${recipe_dir}/mask.bmp")
file(WRITE "${recipe_dir}/forest.toml" "landmass = 2048\noutput = \"lists\"\n[[layer]]\ntype = \"tree\"\nmask = \"mask.bmp\"\ndensity = 2\n")
string(REPLACE "%1" "C:\\users\\Public\\velstra2-recipe\\forest.toml" command "${command}")
separate_arguments(verb_args WINDOWS_COMMAND "${command}")
execute_process(COMMAND ${WINE} ${verb_args} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT EXISTS "${recipe_dir}/lists/tree.txt")
  message(FATAL_ERROR "the verb's command (${verb_args}) did not run the recipe (${result}): ${out}${err}")
endif()
string(STRIP "${out}" out)
message(STATUS "the verb's command on a recipe: ${out}")
file(REMOVE_RECURSE "${recipe_dir}")

execute_process(COMMAND ${WINE} "C:\\Program Files\\Velstra2\\Uninstall.exe" /S RESULT_VARIABLE result)
wait_for_wine()
if(EXISTS "${folder}")
  file(GLOB_RECURSE left RELATIVE "${folder}" "${folder}/*")
  message(FATAL_ERROR "the uninstall left ${folder} behind (${left})")
endif()
shortcuts(links)
if(links)
  message(FATAL_ERROR "the uninstall left shortcuts behind: ${links}")
endif()
foreach(key IN ITEMS "${uninstall_key}" "${vendor_key}" "${verb_key}" "${toml_key}")
  registry_key("${key}" values found)
  if(found)
    message(FATAL_ERROR "the uninstall left the registry key ${key} behind (${values})")
  endif()
endforeach()
message(STATUS "uninstalled: the folder, the shortcuts, the verb and the registry keys are gone")
