# The add-in module as a Windows DLL: the COM entry points and the registration as on Linux, the
# string table and the ribbon's images as resources compiled by windres. The add-in object itself
# compiles (addin_host_object below) but does not link yet, for the Office object model and parts
# of the platform layer's Windows side are still missing: its class is registered, and creating it
# answers E_NOTIMPL (excel_addin_pending.cpp). DllMain starts the log, the localization and the
# browser mode as on Linux.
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
  module_entry.cpp
  module_resources.cpp
  windows/excel_addin_pending.cpp
  ${module_rc}
  windows/exports.def)
set_target_properties(KTW_ExcelAddin_x64 PROPERTIES PREFIX "" OUTPUT_NAME KTW_ExcelAddin_x64)
target_include_directories(KTW_ExcelAddin_x64 PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(KTW_ExcelAddin_x64 PRIVATE
  services_localization services_logging services_util platform_com platform_win32)
# The add-in object on its own, outside the module until it links; then excel_addin.cpp takes the
# place of excel_addin_pending.cpp there and these libraries join the module's.
add_library(addin_host_object STATIC excel_addin.cpp)
target_include_directories(addin_host_object PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(addin_host_object PUBLIC
  addin_excel addin_rights addin_ribbon addin_command addin_account addin_redaction platform_office services_convert
  services_localization services_logging services_util core_codec core_graphics platform_com platform_win32)
