# The include direction: a folder includes headers of its own folder and of the folders below it,
# never of one above. Run as: cmake -DSRC=<src folder> -P CheckIncludes.cmake
#
#   platform  <-  kmgen_lib  <-  zaririvo_lib  <-  the game folders, low to high:
#                                                    services net gfx media map objects control
#                                                    units gui gamescript app
#                                              <-  patcher
#   programs may include everything.
#
# The game folders' order is the one docs/ARCHITECTURE.md draws; keep the two the same. A lower
# folder that needs a higher one declares a narrow seam in its own folder which the higher fills.
# The sub-folders of objects are rooms of their own below the files directly in objects, in the
# order of objects_rooms; a file's room is its folder there, and so is an included header's.
set(lower_platform "platform")
set(lower_kmgen_lib "platform;kmgen_lib")
set(lower_zaririvo_lib "platform;kmgen_lib;zaririvo_lib")
set(lower_patcher "platform;kmgen_lib;zaririvo_lib;patcher")
set(objects_rooms objects/record objects/store objects/data objects/queries objects/events
                  objects/motion objects/commands objects/ops objects/combat objects/effects objects/tick)
set(game_folders services net gfx media map ${objects_rooms} objects control units gui gamescript app)
set(below "platform;kmgen_lib;zaririvo_lib")
foreach(folder ${game_folders})
    list(APPEND below ${folder})
    set(lower_${folder} "${below}")
endforeach()

# The room of a path below src: its first folder, or for objects the sub-folder when it is a room.
function(room_of path out)
    string(REGEX REPLACE "^([^/]+)/.*$" "\\1" first "${path}")
    string(REGEX MATCH "^objects/[^/]+/" sub "${path}")
    if(sub)
        string(REGEX REPLACE "/$" "" sub "${sub}")
        list(FIND objects_rooms "${sub}" known)
        if(known EQUAL -1)
            message(FATAL_ERROR "${path}: objects/ has a sub-folder that is no room of the order")
        endif()
        set(first "${sub}")
    endif()
    set(${out} "${first}" PARENT_SCOPE)
endfunction()

# Includes against the order that are allowed for now, each with its reason:
# "<file below src>|<included header>|<reason>". Each is a piece still to be moved or given a seam;
# the list only shrinks.
set(exceptions "")

if(NOT SRC)
    message(FATAL_ERROR "pass -DSRC=<the src folder>")
endif()
set(violations "")
set(used_exceptions "")
set(top_folders ${game_folders})
list(FILTER top_folders EXCLUDE REGEX "/")
foreach(folder platform kmgen_lib zaririvo_lib patcher ${top_folders})
    file(GLOB_RECURSE files "${SRC}/${folder}/*.h" "${SRC}/${folder}/*.cpp")
    foreach(file ${files})
        file(RELATIVE_PATH shown "${SRC}" "${file}")
        room_of("${shown}" room)
        file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line ${lines})
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${line}")
            if(NOT header MATCHES "/")
                continue() # no folder in the name: a header beside the file
            endif()
            room_of("${header}" included)
            list(FIND lower_${room} "${included}" allowed)
            if(allowed EQUAL -1)
                set(excepted FALSE)
                foreach(entry ${exceptions})
                    string(FIND "${entry}" "${shown}|${header}|" at)
                    if(at EQUAL 0)
                        set(excepted TRUE)
                        list(APPEND used_exceptions "${shown}|${header}")
                    endif()
                endforeach()
                if(NOT excepted)
                    string(STRIP "${line}" line)
                    string(APPEND violations "\n  ${shown}: ${line}")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()
# An exception whose include is gone is taken off the list, so it cannot hide a new one.
foreach(entry ${exceptions})
    string(REGEX MATCH "^[^|]+\\|[^|]+" key "${entry}")
    list(FIND used_exceptions "${key}" used)
    if(used EQUAL -1)
        string(APPEND violations "\n  listed exception no longer needed: ${key}")
    endif()
endforeach()
if(violations)
    message(FATAL_ERROR "headers of a higher folder included:${violations}")
endif()
message(STATUS "include direction kept")
