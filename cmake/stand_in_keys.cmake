# The stand-ins' key pairs are made once per build folder, never kept in the source tree: whoever
# holds a private key can sign what every build with its public half accepts. The product's
# verification keys are build settings whose defaults are the public halves made here; a build
# for real use names the real public keys instead.
find_package(Python3 3.8 REQUIRED COMPONENTS Interpreter)
set(KTW_KEY_DIR ${CMAKE_BINARY_DIR}/keys)

# ktw_make_key_pair(<private key file> <public key file>): makes the pair unless both files exist.
function(ktw_make_key_pair private public)
  if(EXISTS ${private} AND EXISTS ${public})
    return()
  endif()
  execute_process(COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/make_key_pair.py ${private} ${public}
    RESULT_VARIABLE result ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Making the key pair ${private} failed (it needs the openssl program: "
      "apt-get install -y openssl): ${error}")
  endif()
endfunction()

ktw_make_key_pair(${KTW_KEY_DIR}/settings_signing_key.bin ${KTW_KEY_DIR}/settings_verify_key.b64)
ktw_make_key_pair(${KTW_KEY_DIR}/service_signing_key.pem ${KTW_KEY_DIR}/service_verify_key.b64)

set(KTW_SETTINGS_VERIFY_KEY_FILE ${KTW_KEY_DIR}/settings_verify_key.b64 CACHE FILEPATH
  "The public key settings files are verified with (the Base64 text of the public key blob)")
set(KTW_SETTINGS_SIGNING_KEY_FILE ${KTW_KEY_DIR}/settings_signing_key.bin CACHE FILEPATH
  "The private key blob of KTW_SETTINGS_VERIFY_KEY_FILE, which the tests and the run command sign with")
set(KTW_SERVICE_VERIFY_KEY_FILE ${KTW_KEY_DIR}/service_verify_key.b64 CACHE FILEPATH
  "The built-in default of the cloud service's public key, the ServicePublicKey setting (Base64 text of the key blob)")
set(KTW_SERVICE_SIGNING_KEY_FILE ${KTW_KEY_DIR}/service_signing_key.pem CACHE FILEPATH
  "The private key (PEM) of KTW_SERVICE_VERIFY_KEY_FILE, which the stand-in cloud service signs with")

# ktw_read_public_key(<variable> <file>): the Base64 text of a public key file, checked; a change
# of the file configures the build again.
function(ktw_read_public_key variable file)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "The public key file ${file} does not exist")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(READ ${file} text)
  string(STRIP "${text}" text)
  if(NOT text MATCHES "^[A-Za-z0-9+/]+=*$")
    message(FATAL_ERROR "The public key file ${file} does not hold one line of Base64 text")
  endif()
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# ktw_sign_with_settings_key(<target>): a test or benchmark that signs settings files as the
# product's provisioned key would: KTW_SETTINGS_SIGNING_KEY_FILE and KTW_SETTINGS_VERIFY_KEY_FILE
# name the two halves.
function(ktw_sign_with_settings_key target)
  target_compile_definitions(${target} PRIVATE KTW_SETTINGS_SIGNING_KEY_FILE="${KTW_SETTINGS_SIGNING_KEY_FILE}"
    KTW_SETTINGS_VERIFY_KEY_FILE="${KTW_SETTINGS_VERIFY_KEY_FILE}")
endfunction()
