# The page's files, built into the launcher as page_file_table. The generated source is remade
# whenever a file under the page folder changes; a new file is picked up at the next configure.
set(torvale_page_folder ${PROJECT_SOURCE_DIR}/src/launcher/page)
file(GLOB_RECURSE torvale_page_sources CONFIGURE_DEPENDS ${torvale_page_folder}/*)

# The order in which the files are written: the document first, then what it loads.
set(torvale_page_order
  index.html launcher.css launcher.js buttons.css buttons.js
  fonts/marcellus.woff fonts/plex.woff2
  sprites/ui/hand_point.png
  borders/ivy.png borders/ivy_gold.png
  brand/torvale-lockup-horizontal-white.png)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(torvale_page_table ${CMAKE_CURRENT_BINARY_DIR}/page_file_table.cpp)
add_custom_command(
  OUTPUT ${torvale_page_table}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/pagefiles/make_page_files.py
          ${torvale_page_folder} ${torvale_page_table} ${torvale_page_order}
  DEPENDS ${torvale_page_sources} ${PROJECT_SOURCE_DIR}/tools/pagefiles/make_page_files.py
  COMMENT "Building the page's files into the launcher"
  VERBATIM)
target_sources(torvale_webview PRIVATE ${torvale_page_table})
