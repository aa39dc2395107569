# scdoc reads its page on standard input and writes roff on standard output;
# this runs it on IN into OUT without a shell. SOURCE_DATE_EPOCH keeps the
# date in the page the same from build to build.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} 1767225600)
endif()
execute_process(COMMAND ${SCDOC} INPUT_FILE ${IN} OUTPUT_FILE ${OUT}.tmp RESULT_VARIABLE status
                ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    file(REMOVE ${OUT}.tmp)
    message(FATAL_ERROR "scdoc ${IN}: ${errors}")
endif()
file(RENAME ${OUT}.tmp ${OUT})
