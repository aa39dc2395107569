# gzip -9n IN > OUT without a shell: no name nor time stamp in the archive,
# so that a rebuild gives the same bytes.
execute_process(COMMAND ${GZIP} -9nc INPUT_FILE ${IN} OUTPUT_FILE ${OUT}.tmp RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    file(REMOVE ${OUT}.tmp)
    message(FATAL_ERROR "gzip ${IN} failed")
endif()
file(RENAME ${OUT}.tmp ${OUT})
