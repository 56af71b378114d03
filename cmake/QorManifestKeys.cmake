# The manifest signing keys: each public PEM becomes a generated source with its own constant.
# The product's key reaches only the launcher editions, the test key only tests and benchmarks;
# a program linking neither leaves ManifestPublicKeyPem undefined and fails to link.
function(qor_embed_pem target pem constant)
  file(READ ${pem} text)
  file(RELATIVE_PATH pem_name ${PROJECT_SOURCE_DIR} ${pem})
  set(source ${PROJECT_BINARY_DIR}/generated/${constant}.cpp)
  file(CONFIGURE OUTPUT ${source} @ONLY CONTENT
"// Generated from @pem_name@ at configure time; edit the PEM file instead.
#include \"runtime/manifest_key_texts.h\"

const char @constant@[] = R\"PEM(@text@)PEM\";
")
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${pem})
  add_library(${target} OBJECT ${source} ${ARGN})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  qor_target_settings(${target})
endfunction()

qor_embed_pem(qor_manifest_key_production_pem
  ${PROJECT_SOURCE_DIR}/resources/manifest_public_key.pem kProductionManifestPublicKeyPem)
qor_embed_pem(qor_manifest_key_test
  ${PROJECT_SOURCE_DIR}/tests/fixtures/keys/test_manifest_public_key.pem kTestManifestPublicKeyPem
  ${PROJECT_SOURCE_DIR}/tests/support/test_manifest_key.cpp)

# Signs fixtures with the test key's private half, for tests and the benchmark.
add_library(qor_test_signing STATIC ${PROJECT_SOURCE_DIR}/tests/support/test_signing.cpp)
target_include_directories(qor_test_signing PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(qor_test_signing PUBLIC OpenSSL::Crypto)
target_compile_definitions(qor_test_signing PRIVATE
  QOR_TEST_PRIVATE_KEY="${PROJECT_SOURCE_DIR}/tests/fixtures/keys/test_manifest_private_key.pem")
qor_target_settings(qor_test_signing)

# The launcher with the test key, for end-to-end runs of signed runtimes in tests and
# benchmarks; the two shipped editions keep only the product's key. Made by the first folder that
# asks for it, so tests and benchmarks share one build of it.
function(qor_testkey_launcher)
  if(TARGET qorlauncher_testkey)
    return()
  endif()
  add_executable(qorlauncher_testkey ${PROJECT_SOURCE_DIR}/launcher/main/qorlauncher_main.cpp)
  target_link_libraries(qorlauncher_testkey PRIVATE qor_launcher qor_manifest_key_test)
  set_target_properties(qorlauncher_testkey PROPERTIES OUTPUT_NAME qorlauncher
                        RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/testkey)
  qor_target_settings(qorlauncher_testkey)
  qor_guard_library_loads(qorlauncher_testkey)
endfunction()
