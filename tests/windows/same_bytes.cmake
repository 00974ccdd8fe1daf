# The Windows batch tool (run under WINE) writes the same list bytes as the
# Linux one, for the sample MASK: a list in each channel, with and without
# --seed; spaced lists, a layered multi (each type its own spacing), and
# several types from one channel, with and without
# the spacing; and for each of PNG_MASKS (PNG masks of several forms) the
# three lists and their picture; and recipes, run from a folder of their
# own with their masks beside them (the examples among them).
#
# Then recipes over a ground, the heightmaps written by MAKE_GROUNDS: over
# hills of every form (a PNG of 16 bits, an ASCII grid, TIFFs of floats and
# of 16-bit integers), layers limited by altitude, slope and aspect with
# fades, in the classic, the even and the spaced scatter, with their
# pictures; and over an incline and a terrace that put every object within
# a hair of a limit (the ends of a slope, of an aspect and of an altitude,
# and fades narrower than a hair), so that the lists agree only if every
# comparison near a limit decides alike. Those runs of the Windows tool are
# made on all the processors the test may use and, through TASKSET, on one
# of them: PROCESSORS says how many threads the engine starts under each.
# Each run over a hair's ground is also made on Linux with its limits moved
# by one ulp, which must change every list: the runs do sit on their limits.
#
# Then the full line and CSV (*.csv files) of layers whose objects vary in
# scale, tilt, alignment with the ground and elevation, relative and
# absolute, over the hills on a map origin, in each scatter. Printed with
# six decimals, their angles hide a difference in the last bit nearly
# always; so objects aligned with a tipped plane, whose every pitch and
# roll lies within 181 ulps of a tie of six decimals, are run too, and on
# Linux again with the alignment one ulp less, which must change the list.
#
# Then forests that thin out: layers whose edges thin (the landmass's
# border too) and whose density wanders (two of them by one noise), in each
# scatter, on one processor and on all.
#
# Then clumps: layers in clumps beside one scattered evenly, in the lists
# pass and with the clumps spaced, in the five-field and the full line, on
# one processor and on all.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/linux ${WORK}/windows)

# Runs a command, setting `out` to what it printed, and stops the test when
# it fails. Its output goes through files, not pipes: a wineserver that
# the command starts inherits them and lingers a few seconds after it, and
# execute_process would wait for pipes to close.
function(run_quietly out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_FILE ${WORK}/out.txt ERROR_FILE ${WORK}/err.txt)
  file(READ ${WORK}/out.txt said)
  if(NOT result EQUAL 0)
    file(READ ${WORK}/err.txt err)
    message(FATAL_ERROR "${ARGN} failed (${result}): ${err}")
  endif()
  string(STRIP "${said}" said)
  set(${out} "${said}" PARENT_SCOPE)
endfunction()

# Runs velstra2-cli on a side with the arguments after `i`, each "@" in them
# standing for the run's folder: linux (and linux-moved) the Linux build,
# windows the Windows build on the processors the test may use, windows-one
# the Windows build on one of them.
function(run_side side i)
  set(dir ${WORK}/${side}/${i})
  file(MAKE_DIRECTORY ${dir})
  string(REPLACE "@" "${dir}" args "${ARGN}")
  if(side MATCHES "^linux")
    set(command ${LINUX_CLI})
  elseif(side STREQUAL "windows")
    set(command ${WINE} ${WINDOWS_CLI})
  else()
    set(command ${TASKSET} -c ${one_processor} ${WINE} ${WINDOWS_CLI})
  endif()
  run_quietly(said ${command} ${args})
endfunction()

# The files of run number i, written on every side: the same, none empty.
function(compare_run i what)
  file(GLOB lists RELATIVE ${WORK}/linux/${i} ${WORK}/linux/${i}/*.txt ${WORK}/linux/${i}/*.csv
    ${WORK}/linux/${i}/*.png)
  foreach(side windows windows-one)
    if(NOT IS_DIRECTORY ${WORK}/${side}/${i})
      continue()
    endif()
    file(GLOB windows_lists RELATIVE ${WORK}/${side}/${i} ${WORK}/${side}/${i}/*.txt ${WORK}/${side}/${i}/*.csv
      ${WORK}/${side}/${i}/*.png)
    if(NOT lists STREQUAL windows_lists)
      message(FATAL_ERROR "run ${i}: Linux wrote ${lists}, ${side} ${windows_lists}")
    endif()
    foreach(list IN LISTS lists)
      file(SIZE ${WORK}/linux/${i}/${list} size)
      file(SHA256 ${WORK}/linux/${i}/${list} linux_hash)
      file(SHA256 ${WORK}/${side}/${i}/${list} windows_hash)
      if(NOT linux_hash STREQUAL windows_hash)
        message(FATAL_ERROR "run ${i} (${what}): ${list} differs between the Linux and the Windows build (${side})")
      endif()
      if(size EQUAL 0)
        message(FATAL_ERROR "run ${i}: ${list} is empty, which proves nothing")
      endif()
      message(STATUS "run ${i} (${what}): ${list}: ${size} bytes, the same on Linux and ${side}")
    endforeach()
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
  string(REPLACE "|" ";" args "${run}")
  list(POP_FRONT args mask)
  foreach(side linux windows)
    run_side(${side} ${i} ${args} ${mask} --landmass 2048)
  endforeach()
  compare_run(${i} "${mask}")
endforeach()

# Recipes: layers of two masks of different sizes in the file's order, one
# random sequence through them; and the examples, each side running its own
# copy (the forest's, the ground's and the keep-outs' pictures land beside
# the recipe; the village writes the houses the keep-outs' example reads).
get_filename_component(examples ${MASK} DIRECTORY)
file(MAKE_DIRECTORY ${WORK}/recipes)
file(COPY ${MASK} ${examples}/rocks.bmp DESTINATION ${WORK}/recipes)
file(WRITE ${WORK}/recipes/two-masks-even.toml "landmass = 2048\nseed = 5\nscatter = \"even\"\noutput = \"unused\"
[[layer]]\ntype = \"tree\"\nmask = \"mask.bmp\"\ndensity = 10
[[layer]]\ntype = \"rock\"\nmask = \"rocks.bmp\"\ndensity = 40
[[layer]]\ntype = \"reed\"\nmask = \"mask.bmp\"\nchannel = \"blue\"\ndensity = 5\n")
set(recipes ${WORK}/recipes/two-masks-even.toml forest.toml two-masks.toml ground.toml natural-forest.toml village.toml
  keep-out.toml clumped-forest.toml)
foreach(recipe IN LISTS recipes)
  math(EXPR i "${i} + 1")
  foreach(side linux windows)
    set(file ${recipe})
    if(NOT IS_ABSOLUTE ${recipe})  # an example: a copy of its own, with its masks
      file(COPY ${examples}/${recipe} ${examples}/mask.bmp ${examples}/rocks.bmp ${examples}/white.bmp
        ${examples}/heights.png ${examples}/village.bmp ${examples}/house.txt ${examples}/roads.shp
        ${examples}/roads.shx ${examples}/roads.dbf ${examples}/lake.shp ${examples}/lake.shx ${examples}/lake.dbf
        DESTINATION ${WORK}/${side}/${i})
      set(file ${WORK}/${side}/${i}/${recipe})
    endif()
    run_side(${side} ${i} run ${file} --dir @)
  endforeach()
  compare_run(${i} "${recipe}")
endforeach()

# The grounds, and the sample mask beside them.
set(grounds ${WORK}/grounds)
run_quietly(said ${WINE} ${MAKE_GROUNDS} ${grounds})
file(COPY ${MASK} DESTINATION ${grounds})

# The processors: the first of those the test may use alone, and all of
# them; the engine must start one thread on the first and as many as there
# are processors on all, or the two runs would show nothing.
execute_process(COMMAND sh -c "${TASKSET} -cp $$" OUTPUT_VARIABLE affinity RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT affinity MATCHES "list: ([0-9]+)")
  message(FATAL_ERROR "cannot tell the processors the test may use: ${affinity}")
endif()
set(one_processor ${CMAKE_MATCH_1})
run_quietly(processors nproc)
run_quietly(on_all ${WINE} ${PROCESSORS})
run_quietly(on_one ${TASKSET} -c ${one_processor} ${WINE} ${PROCESSORS})
if(NOT on_all STREQUAL processors OR NOT on_one STREQUAL "1")
  message(FATAL_ERROR "the Windows build takes ${on_all} processor(s) where the test may use ${processors}, "
                      "and ${on_one} on processor ${one_processor} alone")
endif()
if(processors EQUAL 1)
  message(STATUS "one processor only: the runs over a ground show no other number of threads")
else()
  message(STATUS "the runs over a ground on 1 and on ${processors} threads")
endif()

# Runs the recipe of `text` on Linux and on Windows on both numbers of
# processors, each side from a copy in its run's folder, and compares.
# Each pair after `what` of "FROM|TO" moves a limit (or another number of
# the recipe) by one ulp: the Linux runs with those moved must change every
# list.
function(run_recipe text what)
  math(EXPR i "${i} + 1")
  set(i ${i} PARENT_SCOPE)
  foreach(side linux windows windows-one)
    file(WRITE ${WORK}/${side}/${i}/r.toml "${text}")
    run_side(${side} ${i} run @/r.toml --dir @)
  endforeach()
  compare_run(${i} "${what}")
  if(NOT ARGN)
    return()
  endif()
  set(moved "${text}")
  foreach(pair IN LISTS ARGN)
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    string(FIND "${moved}" "${from}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "run ${i}: no ${from} to move")
    endif()
    string(REPLACE "${from}" "${to}" moved "${moved}")
  endforeach()
  file(WRITE ${WORK}/linux-moved/${i}/r.toml "${moved}")
  run_side(linux-moved ${i} run @/r.toml --dir @)
  file(GLOB lists RELATIVE ${WORK}/linux/${i} ${WORK}/linux/${i}/*.txt ${WORK}/linux/${i}/*.csv)
  foreach(list IN LISTS lists)
    file(SHA256 ${WORK}/linux/${i}/${list} as_is)
    file(SHA256 ${WORK}/linux-moved/${i}/${list} moved_hash)
    if(as_is STREQUAL moved_hash)
      message(FATAL_ERROR "run ${i} (${what}): ${list} stays the same with the recipe's numbers "
                          "moved by one ulp: its objects do not sit on them")
    endif()
  endforeach()
  message(STATUS "run ${i} (${what}): every list changes with the recipe's numbers moved by one ulp")
endfunction()

# Hills of every form: the top of each recipe, naming its heightmap.
set(top "landmass = 2048\nseed = 5\nmask = \"../../grounds/mask.bmp\"\noutput = \"unused\"\n")
set(forms
  "heightmap = \"../../grounds/hills.png\"\nheights = [-10, 540]\n"
  "heightmap = \"../../grounds/hills.asc\"\n"
  "heightmap = \"../../grounds/hills-float.tif\"\n"
  "heightmap = \"../../grounds/hills-16.tif\"\n")
# Pines on the middle heights, thinning out towards their ends, and not
# steep; rocks on steep ground, thinning out towards 28 degrees; ferns
# facing north; reeds low, gentle and facing south. "#spacing" is the pines'
# own spacing in the spaced scatter.
set(layers "
[[layer]]\ntype = \"pine\"\nchannel = \"red\"\ndensity = 4\naltitude = [120, 380]\naltitude-fade = 40
slope = [0, 35]\n#spacing
[[layer]]\ntype = \"rock\"\nchannel = \"red\"\ndensity = 6\nslope = [28, 90]\nslope-fade = 6
[[layer]]\ntype = \"fern\"\nchannel = \"green\"\ndensity = 20\naspect = [300, 60]
[[layer]]\ntype = \"reed\"\nchannel = \"blue\"\ndensity = 20\naltitude = [-inf, 200]\naspect = [90, 270]
slope = [0, 20]\nslope-fade = 3\n")
# The scatters, and the recipe's line that asks for each.
set(scatter_names classic even spaced)
set(scatter_lines "" "scatter = \"even\"\n" "spacing = 2\n")
# Runs the recipe of `head` and `layers` in each scatter as run_recipe does
# (the pairs after `what` as its), "#spacing" among the layers standing for
# a layer's own spacing of 6 m in the spaced scatter.
function(run_in_scatters head layers what)
  foreach(scatter_name scatter_line IN ZIP_LISTS scatter_names scatter_lines)
    set(these "${layers}")
    if(scatter_name STREQUAL "spaced")
      string(REPLACE "#spacing" "spacing = 6" these "${these}")
    endif()
    run_recipe("${head}${scatter_line}${these}" "${what}, ${scatter_name}" ${ARGN})
  endforeach()
  set(i ${i} PARENT_SCOPE)
endfunction()
foreach(form IN LISTS forms)
  string(REGEX MATCH "[a-z0-9-]+\\.[a-z]+" name "${form}")
  run_in_scatters("${top}${form}picture = \"p.png\"\npicture-size = 256\n" "${layers}" "${name}")
endforeach()

# The incline falls at 60 degrees towards (3, 4), 36.86989764584402
# degrees to the nearest ulp or so: slopes at both ends of 60, a fade of
# 2e-14 degrees, about three ulps of 60 (so that atanDeg's last bit decides
# every object's chance), and aspects ending at (3, 4) on either side,
# turning less and more than half a turn.
set(facing 36.86989764584402)
set(incline "landmass = 2048\nseed = 3\nmask = \"../../grounds/mask.bmp\"\noutput = \"unused\"
heightmap = \"../../grounds/incline.asc\"\n")
set(incline_layers "
[[layer]]\ntype = \"steep\"\ndensity = 2\nslope = [60, 90]
[[layer]]\ntype = \"gentle\"\ndensity = 2\nslope = [0, 60]
[[layer]]\ntype = \"faded\"\ndensity = 2\nslope = [60, 90]\nslope-fade = 2e-14
[[layer]]\ntype = \"from\"\ndensity = 2\naspect = [${facing}, 120]
[[layer]]\ntype = \"to\"\ndensity = 2\naspect = [300, ${facing}]
[[layer]]\ntype = \"wide-from\"\ndensity = 2\naspect = [${facing}, 30]
[[layer]]\ntype = \"wide-to\"\ndensity = 2\naspect = [44, ${facing}]\n")
# The terrace lies within three ulps of 123.4 m: heights at both ends of
# 123.4, and a fade of 5e-14 m, about 3.5 ulps of it.
set(terrace "landmass = 2048\nseed = 3\nmask = \"../../grounds/mask.bmp\"\noutput = \"unused\"
heightmap = \"../../grounds/terrace.asc\"\n")
set(terrace_layers "
[[layer]]\ntype = \"above\"\ndensity = 2\naltitude = [123.4, inf]
[[layer]]\ntype = \"below\"\ndensity = 2\naltitude = [-inf, 123.4]
[[layer]]\ntype = \"faded\"\ndensity = 2\naltitude = [123.4, 200]\naltitude-fade = 5e-14\n")
# Each limit's neighbouring double, as the shortest decimal that reads as
# it: 60 + 2^-47 and 60 - 2^-47, the facing's plus or minus 2^-47, 123.4
# plus or minus 2^-46.
foreach(scatter_name scatter_line IN ZIP_LISTS scatter_names scatter_lines)
  run_recipe("${incline}${scatter_line}${incline_layers}" "incline, ${scatter_name}"
    "[60, 90]|[60.00000000000001, 90]" "[0, 60]|[0, 59.99999999999999]"
    "[${facing}, 120]|[36.86989764584403, 120]" "[300, ${facing}]|[300, 36.86989764584401]"
    "[${facing}, 30]|[36.86989764584403, 30]" "[44, ${facing}]|[44, 36.86989764584401]")
  run_recipe("${terrace}${scatter_line}${terrace_layers}" "terrace, ${scatter_name}"
    "[123.4, inf]|[123.40000000000002, inf]" "[-inf, 123.4]|[-inf, 123.39999999999999]"
    "[123.4, 200]|[123.40000000000002, 200]")
endforeach()

# Layers that vary, over the hills, in the full line (over the TIFF of
# floats, points) and in CSV (over the ASCII grid, cells), on a map origin:
# pines scaled, tilted, a little aligned and sunk, within their altitudes;
# rocks aligned with the ground, on steep ground only, scaled and at the
# ground's height plus an offset; ferns tilted at one scale; reeds tilted,
# half aligned and at the ground's height; and grass that does not vary.
set(varied_layers "
[[layer]]\ntype = \"pine\"\nchannel = \"red\"\ndensity = 4\naltitude = [120, 380]\nscale = [0.7, 1.4]\ntilt = 6
align = 0.3\nelevation = [-0.4, 0]\n#spacing
[[layer]]\ntype = \"rock\"\nchannel = \"red\"\ndensity = 6\nslope = [28, 90]\nalign = 1\nscale = [0.5, 3]
elevation-mode = \"absolute\"\nelevation = [-0.5, 0.2]
[[layer]]\ntype = \"fern\"\nchannel = \"green\"\ndensity = 20\ntilt = 30\nscale = 0.8
[[layer]]\ntype = \"reed\"\nchannel = \"blue\"\ndensity = 20\ntilt = 12\nalign = 0.5\nelevation-mode = \"absolute\"
[[layer]]\ntype = \"grass\"\nchannel = \"green\"\ndensity = 5\n")
set(varied_forms
  "line = \"full\"\nheightmap = \"../../grounds/hills-float.tif\"\n"
  "line = \"csv\"\nheightmap = \"../../grounds/hills.asc\"\n")
foreach(form IN LISTS varied_forms)
  string(REGEX MATCH "full|csv" line_name "${form}")
  run_in_scatters("${top}origin = [512000.5, 6400000.25]\n${form}" "${varied_layers}" "varied, ${line_name}")
endforeach()

# The tipped plane: every object stands on its normal (align 1), whose
# pitch of 20.0000005 degrees and roll of -30.0000005 lie half-way between
# two values of six decimals. The ulps of the heights' rounding spread the
# pitches and rolls the objects take to either side of those ties, so a
# difference of an ulp in the lean's angle, in its sine or cosine or in the
# asin and atan2 that give the pitch and the roll prints other decimals
# for some of them. With align one ulp less, every lean is an ulp smaller.
set(tipped "landmass = 2048\nseed = 3\nmask = \"../../grounds/mask.bmp\"\noutput = \"unused\"
heightmap = \"../../grounds/tipped.asc\"\nline = \"full\"\n")
run_in_scatters("${tipped}" "\n[[layer]]\ntype = \"tipped\"\ndensity = 2\nalign = 1\n" "tipped"
  "align = 1|align = 0.9999999999999999")

# Pines and birches whose edges thin, the birches' at the border too, both
# wandering by one noise; reeds by a noise of their own.
set(natural_layers "
[[layer]]\ntype = \"pine\"\nchannel = \"red\"\ndensity = 8\nedge = 60\nvariation = { size = 300, amount = 0.8, seed = 4 }
#spacing
[[layer]]\ntype = \"birch\"\nchannel = \"green\"\ndensity = 12\nedge = 25\nedge-border = true
variation = { size = 300, amount = 0.8, seed = 4 }
[[layer]]\ntype = \"reed\"\nchannel = \"blue\"\ndensity = 10\nvariation = { size = 90, amount = 1 }\n")
run_in_scatters("landmass = 2048\nseed = 7\nmask = \"../../grounds/mask.bmp\"\noutput = \"unused\"\n" "${natural_layers}"
  "natural")

# Pines in clumps of 8 spread 6 m, scaled and tilted (what the full line
# shows), and spaced 3 m apart in the spaced runs ("#spacing"); birches in
# clumps of 2.5 spread 1.5 m whose edges thin; grass scattered evenly beside
# them. The clumps' offsets come from tables our own exp and log work out,
# and each pass's threads share the tile rows of clumps as they draw them.
set(clumped_layers "
[[layer]]\ntype = \"pine\"\nchannel = \"red\"\ndensity = 6\ncluster = { objects = 8, spread = 6 }
scale = [0.7, 1.4]\ntilt = 8\n#spacing
[[layer]]\ntype = \"birch\"\nchannel = \"green\"\ndensity = 12\ncluster = { objects = 2.5, spread = 1.5 }\nedge = 20
[[layer]]\ntype = \"grass\"\nchannel = \"green\"\ndensity = 20\n")
foreach(line five full)
  foreach(pass lists spaced)
    set(these "${clumped_layers}")
    if(pass STREQUAL "spaced")
      string(REPLACE "#spacing" "spacing = 3" these "${these}")
    endif()
    run_recipe("landmass = 2048\nseed = 7\nscatter = \"even\"\nmask = \"../../grounds/mask.bmp\"\noutput = \"unused\"
line = \"${line}\"\n${these}" "clumps, the ${line} line, ${pass}")
  endforeach()
endforeach()
file(REMOVE_RECURSE ${WORK})
