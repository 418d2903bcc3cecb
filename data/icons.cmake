# The application icon: the PNG sizes of the icon theme, rendered from the
# SVG at build time, and a copy of them compiled into the program as a
# GResource, so that the window has its icon also where the icon theme has
# not got it (a build tree, an unpacked release folder, a theme without
# the size). Included from src/, where the program that embeds it is built.
set(ICON_NAME local.ombrel.markdown)
set(ICON_SVG ${PROJECT_SOURCE_DIR}/data/icons/${ICON_NAME}.svg)
set(ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/icons)

pkg_check_modules(PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
add_executable(render_icon ${PROJECT_SOURCE_DIR}/tools/render_icon.c)
target_link_libraries(render_icon PRIVATE PkgConfig::PIXBUF)

set(ICON_PNGS)
set(icon_xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/local/ombrel/markdown/icons\">\n")
foreach(size IN LISTS ICON_SIZES)
  set(png ${ICON_DIR}/${size}x${size}/apps/${ICON_NAME}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ICON_DIR}/${size}x${size}/apps
    COMMAND render_icon ${ICON_SVG} ${size} ${png}
    DEPENDS render_icon ${ICON_SVG}
    COMMENT "Rendering the ${size} px icon"
    VERBATIM)
  list(APPEND ICON_PNGS ${png})
  # The window and task switcher ask for sizes up to 256; the largest one
  # is for the icon theme alone.
  if(size LESS_EQUAL 256)
    string(APPEND icon_xml "    <file>${size}x${size}/apps/${ICON_NAME}.png</file>\n")
  endif()
endforeach()
string(APPEND icon_xml "  </gresource>\n</gresources>\n")
set(ICON_XML ${CMAKE_CURRENT_BINARY_DIR}/icons.gresource.xml)
file(CONFIGURE OUTPUT ${ICON_XML} CONTENT "${icon_xml}")
set(ICON_C ${CMAKE_CURRENT_BINARY_DIR}/icon_resources.c)
add_custom_command(
  OUTPUT ${ICON_C}
  COMMAND ${GLIB_COMPILE_RESOURCES} --sourcedir=${ICON_DIR} --generate-source --manual-register --c-name ombrel_icons --target=${ICON_C} ${ICON_XML}
  DEPENDS ${ICON_PNGS} ${ICON_XML}
  COMMENT "Embedding the icon"
  VERBATIM)

foreach(size IN LISTS ICON_SIZES)
  install(FILES ${ICON_DIR}/${size}x${size}/apps/${ICON_NAME}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
