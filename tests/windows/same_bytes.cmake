# The Windows batch tool (run under WINE) writes the same list bytes as the
# Linux one, for the sample MASK: a list in each channel, with and without
# --seed; spaced lists, a layered multi (each type its own spacing), and
# several types from one channel, with and without
# the spacing; and for each of PNG_MASKS (PNG masks of several forms) the
# three lists and their picture; and recipes, run from a folder of their
# own with their masks beside them (the examples among them).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/linux ${WORK}/windows)

# The files of run number i, written on both sides: the same, none empty.
function(compare_run i what)
  file(GLOB lists RELATIVE ${WORK}/linux/${i} ${WORK}/linux/${i}/*.txt ${WORK}/linux/${i}/*.png)
  file(GLOB windows_lists RELATIVE ${WORK}/windows/${i} ${WORK}/windows/${i}/*.txt ${WORK}/windows/${i}/*.png)
  if(NOT lists STREQUAL windows_lists)
    message(FATAL_ERROR "run ${i}: Linux wrote ${lists}, Windows ${windows_lists}")
  endif()
  foreach(list IN LISTS lists)
    file(SIZE ${WORK}/linux/${i}/${list} size)
    file(SHA256 ${WORK}/linux/${i}/${list} linux_hash)
    file(SHA256 ${WORK}/windows/${i}/${list} windows_hash)
    if(NOT linux_hash STREQUAL windows_hash)
      message(FATAL_ERROR "run ${i}: ${list} differs between the Linux and the Windows build")
    endif()
    if(size EQUAL 0)
      message(FATAL_ERROR "run ${i}: ${list} is empty, which proves nothing")
    endif()
    message(STATUS "run ${i} (${what}): ${list}: ${size} bytes, the same on both")
  endforeach()
endfunction()

set(runs
  "${MASK}|list|--type|tree|--density|10|--output|@/red.txt"
  "${MASK}|list|--type|tree|--density|100|--output|@/red-seeded.txt|--seed|4294967295"
  "${MASK}|multi|--red|tree:10|--green|grass:20|--blue|reed:5|--dir|@"
  "${MASK}|multi|--blue|reed:37|--green|grass:3|--dir|@/|--seed|20260101"
  "${MASK}|list|--type|tree|--density|10|--output|@/spaced.txt|--spacing|2.5|--seed|7"
  "${MASK}|multi|--red|pine:6|--blue|reed:5|--red|birch:4|--dir|@|--spacing|1.5"
  "${MASK}|multi|--red|pine:6|--red|birch:4|--green|grass:3|--dir|@|--scatter|even|--seed|3"
  "${MASK}|multi|--red|pine:4|--red|bush:30|--green|grass:20|--blue|reed:9|--dir|@|--spacing|pine=8|--spacing|bush=2|--spacing|reed=0|--seed|9|--picture|@/p.png|--picture-size|256")
foreach(png IN LISTS PNG_MASKS)
  if(NOT EXISTS ${png})
    message(FATAL_ERROR "no PNG mask ${png}")
  endif()
  list(APPEND runs "${png}|multi|--red|a:10|--green|b:20|--blue|c:30|--dir|@|--picture|@/p.png|--picture-size|64")
endforeach()
set(i 0)
foreach(run IN LISTS runs)
  math(EXPR i "${i} + 1")
  foreach(side linux windows)
    file(MAKE_DIRECTORY ${WORK}/${side}/${i})
    string(REPLACE "@" "${WORK}/${side}/${i}" args "${run}")
    string(REPLACE "|" ";" args "${args}")
    list(POP_FRONT args mask)
    if(side STREQUAL linux)
      set(command ${LINUX_CLI})
    else()
      set(command ${WINE} ${WINDOWS_CLI})
    endif()
    execute_process(COMMAND ${command} ${args} ${mask} --landmass 2048
      RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${side}: velstra2-cli ${args} failed (${result}): ${err}")
    endif()
  endforeach()
  compare_run(${i} "${mask}")
endforeach()

# Recipes: layers of two masks of different sizes in the file's order, one
# random sequence through them; and the examples, each side running its own
# copy (the forest's picture lands beside the recipe).
get_filename_component(examples ${MASK} DIRECTORY)
file(MAKE_DIRECTORY ${WORK}/recipes)
file(COPY ${MASK} ${examples}/rocks.bmp DESTINATION ${WORK}/recipes)
file(WRITE ${WORK}/recipes/two-masks-even.toml "landmass = 2048\nseed = 5\nscatter = \"even\"\noutput = \"unused\"
[[layer]]\ntype = \"tree\"\nmask = \"mask.bmp\"\ndensity = 10
[[layer]]\ntype = \"rock\"\nmask = \"rocks.bmp\"\ndensity = 40
[[layer]]\ntype = \"reed\"\nmask = \"mask.bmp\"\nchannel = \"blue\"\ndensity = 5\n")
set(recipes ${WORK}/recipes/two-masks-even.toml forest.toml two-masks.toml)
foreach(recipe IN LISTS recipes)
  math(EXPR i "${i} + 1")
  foreach(side linux windows)
    if(side STREQUAL linux)
      set(command ${LINUX_CLI})
    else()
      set(command ${WINE} ${WINDOWS_CLI})
    endif()
    set(file ${recipe})
    if(NOT IS_ABSOLUTE ${recipe})  # an example: a copy of its own, with its masks
      file(COPY ${examples}/${recipe} ${examples}/mask.bmp ${examples}/rocks.bmp DESTINATION ${WORK}/${side}/${i})
      set(file ${WORK}/${side}/${i}/${recipe})
    endif()
    execute_process(COMMAND ${command} run ${file} --dir ${WORK}/${side}/${i}
      RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${side}: velstra2-cli run ${recipe} failed (${result}): ${err}")
    endif()
  endforeach()
  compare_run(${i} "${recipe}")
endforeach()
file(REMOVE_RECURSE ${WORK})
