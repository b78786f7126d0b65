# Use ccache when it is installed. CI builds a fresh clone in another folder,
# so the base directory is the source folder and the working directory is not
# hashed; otherwise every CI build would miss the cache.
find_program(VN_CCACHE ccache)
if(VN_CCACHE)
  set(VN_CCACHE_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true
      ${VN_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${VN_CCACHE_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VN_CCACHE_LAUNCHER})
endif()
