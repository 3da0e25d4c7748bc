# zstd, the patches' format: the tools write patches (the whole library), the launcher only
# applies them (the decoder alone, so Torvale.exe carries no compressor).
#   torvale_zstd          the whole library
#   torvale_zstd_decoder  what decoding needs
# Natively both are Debian's libzstd-dev. Windows has no package of it here, so the library is
# built from Debian's source package of the same release, which scripts/setup fetches (pinned)
# into build/third-party/zstd.
set(TORVALE_ZSTD_VERSION "1.5.4+dfsg2-5")

if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TORVALE_LIBZSTD REQUIRED IMPORTED_TARGET libzstd)
  add_library(torvale_zstd INTERFACE)
  target_link_libraries(torvale_zstd INTERFACE PkgConfig::TORVALE_LIBZSTD)
  # The frame header reader is of the "static linking only" part; Debian's library exports it.
  target_compile_definitions(torvale_zstd INTERFACE ZSTD_STATIC_LINKING_ONLY)
  add_library(torvale_zstd_decoder ALIAS torvale_zstd)
  return()
endif()

set(TORVALE_ZSTD_SOURCE "${PROJECT_SOURCE_DIR}/build/third-party/zstd" CACHE PATH
    "zstd's source tree (Debian's libzstd ${TORVALE_ZSTD_VERSION}), fetched by scripts/setup")
if(NOT EXISTS "${TORVALE_ZSTD_SOURCE}/lib/zstd.h")
  message(FATAL_ERROR "zstd's source is not in ${TORVALE_ZSTD_SOURCE}: run scripts/setup, which fetches "
                      "Debian's source package libzstd ${TORVALE_ZSTD_VERSION} there")
endif()

set(zstd_lib "${TORVALE_ZSTD_SOURCE}/lib")
set(zstd_common_sources
    ${zstd_lib}/common/debug.c ${zstd_lib}/common/entropy_common.c ${zstd_lib}/common/error_private.c
    ${zstd_lib}/common/fse_decompress.c ${zstd_lib}/common/xxhash.c ${zstd_lib}/common/zstd_common.c)
set(zstd_decoder_sources
    ${zstd_lib}/decompress/huf_decompress.c ${zstd_lib}/decompress/zstd_ddict.c
    ${zstd_lib}/decompress/zstd_decompress.c ${zstd_lib}/decompress/zstd_decompress_block.c)
file(GLOB zstd_encoder_sources ${zstd_lib}/compress/*.c)

# Not our code: its own warnings are its maintainers' to judge, and its assembly is for ELF only.
function(torvale_zstd_target name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} SYSTEM PUBLIC ${zstd_lib})
  target_compile_definitions(${name} PRIVATE ZSTD_DISABLE_ASM ZSTD_LEGACY_SUPPORT=0 ZSTD_NO_TRACE
                             PUBLIC ZSTD_STATIC_LINKING_ONLY)
  target_compile_options(${name} PRIVATE -w)
endfunction()

torvale_zstd_target(torvale_zstd_decoder ${zstd_common_sources} ${zstd_decoder_sources})
# Torvale.exe carries the decoder: built for size, with one of each pair of decoding loops (zstd's
# own switches for the smallest decoder). A patch is a few percent of its file, so the slower loops
# cost the player little beside the download they save.
target_compile_definitions(torvale_zstd_decoder PRIVATE HUF_FORCE_DECOMPRESS_X1
                           ZSTD_FORCE_DECOMPRESS_SEQUENCES_SHORT)
target_compile_options(torvale_zstd_decoder PRIVATE -Os)
# The tools' library adds the encoder to that decoder: one decoder, whichever a program links.
torvale_zstd_target(torvale_zstd ${zstd_encoder_sources})
target_link_libraries(torvale_zstd PUBLIC torvale_zstd_decoder)
