# The link probes: each library linked whole into a program of its own with nothing but the
# libraries below it. A definition the library uses from a higher one is then missing, and the
# build fails naming it; the ordinary programs could not show it, since everything they link is
# there.
set(KM_LAYER_PROBE_MAIN ${CMAKE_CURRENT_LIST_DIR}/LayerProbe.cpp)

function(km_layer_probe lib)
    add_executable(layer_probe_${lib} ${KM_LAYER_PROBE_MAIN})
    target_link_libraries(layer_probe_${lib} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
endfunction()
