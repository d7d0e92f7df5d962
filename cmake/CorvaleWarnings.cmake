# Warnings for the project's own targets. CI builds with CORVALE_WERROR=ON.
function(corvale_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local
                                           -Wnon-virtual-dtor -Wno-missing-field-initializers)
  if(CORVALE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
