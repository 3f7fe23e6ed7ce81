# The link probes' own check: a small project of two libraries builds with its probes when the
# lower library keeps to itself, and fails to link, naming the symbol, when it uses a definition
# of the higher one. Run as: cmake -DPROBES=<LinkProbes.cmake> -DWORK=<folder> -DGENERATOR=<g> -P
set(project ${CMAKE_CURRENT_LIST_DIR}/probe)
foreach(upward OFF ON)
    set(tree ${WORK}/upward-${upward})
    file(REMOVE_RECURSE ${tree})
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${project} -B ${tree} -G ${GENERATOR} -DPROBES=${PROBES}
                            -DUPWARD=${upward} -DCMAKE_BUILD_TYPE=Release
                    RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT configured EQUAL 0)
        message(FATAL_ERROR "the probe project does not configure:\n${out}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${tree} RESULT_VARIABLE built OUTPUT_VARIABLE out
                    ERROR_VARIABLE out)
    if(upward AND built EQUAL 0)
        message(FATAL_ERROR "a lower library using a higher one's definition linked:\n${out}")
    elseif(upward AND NOT out MATCHES "layer_probe_low" OR upward AND NOT out MATCHES "HighValue")
        message(FATAL_ERROR "the failed link does not name the probe and the symbol:\n${out}")
    elseif(NOT upward AND NOT built EQUAL 0)
        message(FATAL_ERROR "the libraries in order do not link:\n${out}")
    endif()
    file(REMOVE_RECURSE ${tree})
endforeach()
message(STATUS "an upward definition fails to link; the libraries in order link")
