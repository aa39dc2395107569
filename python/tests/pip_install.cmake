# Installs the module with pip, offline, into a plain new environment (no
# system packages, pip's own build isolation: the module builds with its own
# backend and needs nothing fetched), then imports it there.
file(REMOVE_RECURSE ${VENV})
execute_process(COMMAND ${PYTHON} -m venv ${VENV} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "python3 -m venv failed")
endif()
# pip builds in the folder it installs from: a copy keeps the source tree clean.
file(REMOVE_RECURSE ${VENV}-src)
file(COPY ${SOURCE}/ DESTINATION ${VENV}-src PATTERN build EXCLUDE PATTERN *.egg-info EXCLUDE
     PATTERN __pycache__ EXCLUDE)
execute_process(COMMAND ${VENV}/bin/pip install --quiet --no-index ${VENV}-src
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "pip install --no-index ${SOURCE} failed")
endif()
set(ENV{GLW_LIBRARY} ${LIBRARY})
# The installed package is typed (py.typed beside the module) and works.
execute_process(COMMAND ${VENV}/bin/python -c
    "import glyphwright, os, sys; assert glyphwright.__file__.startswith(sys.prefix), glyphwright.__file__; assert os.path.isfile(os.path.join(os.path.dirname(glyphwright.__file__), 'py.typed')), 'py.typed'; print(glyphwright.Application().ConvCoul(200, 3))"
    WORKING_DIRECTORY ${VENV} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out STREQUAL "51200\n")
    message(FATAL_ERROR "the installed module does not work: ${out} ${err}")
endif()
