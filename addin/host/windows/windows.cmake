# The add-in module as a Windows DLL: the add-in object, the COM entry points and the registration
# as on Linux, the string table and the ribbon's images as resources compiled by windres. DllMain
# starts the log, the localization and the browser mode as on Linux; the object reaches Excel
# late-bound, through IDispatch alone.
set(KTW_RIBBON_IMAGE_DIR ${CMAKE_CURRENT_BINARY_DIR}/ribbon_images CACHE INTERNAL "")
set(module_rc ${CMAKE_CURRENT_BINARY_DIR}/module_resources.rc)
# The image script also writes the Linux module's registration source, which is not compiled here.
add_custom_command(OUTPUT ${module_rc}
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/images/make_ribbon_images.py ${KTW_RIBBON_IMAGE_DIR}
    ${CMAKE_CURRENT_BINARY_DIR}/module_images.cpp
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/windows/make_module_rc.py
    ${CMAKE_CURRENT_SOURCE_DIR}/module_strings.cpp ${KTW_RIBBON_IMAGE_DIR} ${module_rc}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/images/make_ribbon_images.py ${CMAKE_CURRENT_SOURCE_DIR}/windows/make_module_rc.py
    ${CMAKE_CURRENT_SOURCE_DIR}/module_strings.cpp)
add_library(KTW_ExcelAddin_x64 SHARED
  excel_addin.cpp
  module_entry.cpp
  module_resources.cpp
  ${module_rc}
  windows/exports.def)
set_target_properties(KTW_ExcelAddin_x64 PROPERTIES PREFIX "" OUTPUT_NAME KTW_ExcelAddin_x64)
target_include_directories(KTW_ExcelAddin_x64 PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(KTW_ExcelAddin_x64 PRIVATE
  addin_excel addin_rights addin_ribbon addin_command addin_account addin_redaction platform_office services_convert
  services_localization services_logging services_util core_codec core_graphics platform_com platform_win32)
