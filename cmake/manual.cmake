# The users' pages: the pages of docs/ that go into both packages (on Debian
# as they are, on Windows as HTML), with the pictures they show. Installed
# away from the source tree, they link only to each other and to those
# pictures (the link test holds them to it).
set(VELSTRA2_MANUAL_DIR ${PROJECT_SOURCE_DIR}/docs)
set(VELSTRA2_MANUAL_PAGES manual.md window.md batch-tool.md masks.md recipes.md ground.md natural.md keep-out.md)
# Files of docs/ installed beside the pages that are neither pages nor
# pictures: the recipe's schema, which editors read (recipes.md links it).
set(VELSTRA2_MANUAL_FILES recipe.schema.json)

# The pictures the users' pages show (file names in docs/), read from the
# pages; the build is configured again when a page changes.
function(velstra2_manual_pictures out)
  set(pictures "")
  foreach(page IN LISTS VELSTRA2_MANUAL_PAGES)
    set(path ${VELSTRA2_MANUAL_DIR}/${page})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
    file(READ ${path} text)
    string(REGEX MATCHALL "!\\[[^]]*\\]\\([^)#]+\\)" images "${text}")
    foreach(image IN LISTS images)
      string(REGEX REPLACE "^.*\\(([^)#]+)\\)$" "\\1" picture "${image}")
      list(APPEND pictures ${picture})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES pictures)
  set(${out} ${pictures} PARENT_SCOPE)
endfunction()
