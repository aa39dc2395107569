# Installs the module with pip into a new environment and imports it there.
file(REMOVE_RECURSE ${VENV})
execute_process(COMMAND ${PYTHON} -m venv --system-site-packages ${VENV} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "python3 -m venv failed")
endif()
# pip builds in the folder it installs from: a copy keeps the source tree clean.
file(REMOVE_RECURSE ${VENV}-src)
file(COPY ${SOURCE}/ DESTINATION ${VENV}-src PATTERN build EXCLUDE PATTERN *.egg-info EXCLUDE
     PATTERN __pycache__ EXCLUDE)
execute_process(COMMAND ${VENV}/bin/pip install --quiet --no-index --no-build-isolation ${VENV}-src
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "pip install ${SOURCE} failed")
endif()
set(ENV{GLW_LIBRARY} ${LIBRARY})
execute_process(COMMAND ${VENV}/bin/python -c
    "import glyphwright, sys; assert glyphwright.__file__.startswith(sys.prefix), glyphwright.__file__; print(glyphwright.Application().ConvCoul(200, 3))"
    WORKING_DIRECTORY ${VENV} OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out STREQUAL "51200\n")
    message(FATAL_ERROR "the installed module does not work: ${out}")
endif()
