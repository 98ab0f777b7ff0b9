# Compiles the locales the tests use into OUT (a folder for LOCPATH), so the tests need
# no locale installed system-wide. A locale that cannot be made is left out; the tests
# that need it skip.
file(MAKE_DIRECTORY ${OUT})
foreach(locale en_US en_GB de_DE tr_TR)
    if(NOT EXISTS ${OUT}/${locale}.UTF-8/LC_CTYPE)
        execute_process(COMMAND localedef -i ${locale} -f UTF-8 ${OUT}/${locale}.UTF-8
                        RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    endif()
endforeach()
file(TOUCH ${OUT}/stamp)
