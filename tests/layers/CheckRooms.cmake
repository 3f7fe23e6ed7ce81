# The include check's own check of the rooms of objects: a room that includes a header of a higher
# room, or of the files directly in objects, fails naming the file; includes downward pass; a
# sub-folder of objects that is no room fails.
# Run as: cmake -DCHECK=<CheckIncludes.cmake> -DWORK=<folder> -P CheckRooms.cmake
function(check_tree name expect_ok expect_text)
    set(src ${WORK}/${name}/src)
    file(REMOVE_RECURSE ${WORK}/${name})
    foreach(entry ${ARGN})
        string(REPLACE "=" ";" pair "${entry}")
        list(GET pair 0 file)
        list(GET pair 1 included)
        file(WRITE ${src}/${file} "#pragma once\n#include \"${included}\"\n")
    endforeach()
    execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${src} -P ${CHECK} RESULT_VARIABLE result
                    OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(expect_ok AND NOT result EQUAL 0)
        message(FATAL_ERROR "${name}: includes in order were refused:\n${out}")
    elseif(NOT expect_ok AND result EQUAL 0)
        message(FATAL_ERROR "${name}: an include against the order passed:\n${out}")
    elseif(NOT expect_ok AND NOT out MATCHES "${expect_text}")
        message(FATAL_ERROR "${name}: the failure does not name ${expect_text}:\n${out}")
    endif()
    file(REMOVE_RECURSE ${WORK}/${name})
endfunction()

check_tree(downward TRUE ""
           "objects/store/Store.h=objects/record/Record.h"
           "objects/Tick.cpp=objects/store/Store.h"
           "control/Orders.cpp=objects/commands/List.h"
           "objects/commands/List.h=objects/queries/Query.h")
check_tree(room_up FALSE "objects/record/Record.h"
           "objects/record/Record.h=objects/store/Store.h")
check_tree(room_to_top FALSE "objects/commands/List.h"
           "objects/commands/List.h=objects/Tick.h")
check_tree(unknown_room FALSE "no room"
           "objects/misc/Misc.h=objects/record/Record.h")
message(STATUS "the rooms of objects keep their order")
