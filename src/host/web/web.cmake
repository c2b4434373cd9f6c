# The viewer as a web page (emcmake): the platform and the program built for
# WebAssembly with the web host, and the page's static files, into page/.
# The waits yield to the browser through Asyncify.

tarn_sources(WEB_SRC src/host/web)
set(PAGE_DIR ${CMAKE_BINARY_DIR}/page)
file(MAKE_DIRECTORY ${PAGE_DIR})
add_executable(tarnview-web src/host/web/web_main.cpp ${WEB_SRC})
target_link_libraries(tarnview-web PRIVATE tarn_scanout tarn_program)
set_target_properties(tarnview-web PROPERTIES OUTPUT_NAME tarnview SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${PAGE_DIR})
set(WEB_LIBRARY ${CMAKE_SOURCE_DIR}/src/host/web/web_library.js)
target_link_options(tarnview-web PRIVATE
  -sASYNCIFY -sASYNCIFY_IMPORTS=[tarn_wait] -sASYNCIFY_STACK_SIZE=16384
  -sMODULARIZE -sEXPORT_NAME=TarnView -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH -sEXPORTED_RUNTIME_METHODS=[FS,stringToUTF8,UTF8ToString]
  --js-library ${WEB_LIBRARY}
  --preload-file ${CMAKE_SOURCE_DIR}/samples@/c)
set_property(TARGET tarnview-web APPEND PROPERTY LINK_DEPENDS ${WEB_LIBRARY})

# The page's own files beside the build's.
set(PAGE_FILES)
foreach(name index.html page.js)
  add_custom_command(OUTPUT ${PAGE_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/src/host/web/page/${name} ${PAGE_DIR}/${name}
    DEPENDS ${CMAKE_SOURCE_DIR}/src/host/web/page/${name})
  list(APPEND PAGE_FILES ${PAGE_DIR}/${name})
endforeach()
add_custom_target(page-files ALL DEPENDS ${PAGE_FILES})
