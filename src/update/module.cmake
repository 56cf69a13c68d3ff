# Digests and release signatures through OpenSSL's libcrypto; downloaded releases unpacked with
# libarchive.
find_package(OpenSSL REQUIRED)
find_package(LibArchive REQUIRED)
target_link_libraries(mirvo_app_lib PRIVATE OpenSSL::Crypto LibArchive::LibArchive)
