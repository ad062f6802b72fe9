# A fuzzing build (ORSEL_FUZZ): clang's libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer. Every library is compiled with the coverage the fuzzer steers
# by; fuzz/ links its targets with the fuzzer's main. Configure it in a folder of its own:
#   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DORSEL_FUZZ=ON \
#         -DORSEL_WITH_QT=OFF -DORSEL_BUILD_TESTS=OFF -DORSEL_BUILD_BENCH=OFF
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "ORSEL_FUZZ needs clang (libFuzzer): -DCMAKE_CXX_COMPILER=clang++")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=address,undefined)
