// The event codes of IBehavior::SendEvent (its ulFlags argument). What the other arguments carry
// depends on the code; a behaviour answers codes it does not handle with S_OK and no effect.
#pragma once

#include <cstdint>

enum eEVENT_CODE : uint32_t {
    eREQUEUE_TASK = 1,         // to the runtime manager: queue the current task again
    eSET_NAME = 6,             // *iIntData = name length, pData = the instance name
    eMENU_COMMAND = 16,        // pData = 28-byte S_MENUCOMMAND; second word the command id
    eTOOLBAR_COMMAND = 17,     // as eMENU_COMMAND, for a toolbar command
    eEND_OF_DATA = 18,         // a port's data ended; passed on to every hosted control
    eFLUSH_TASKS = 19,         // drop every waiting request of the manager's task thread
    eCREATE_DRIVER = 20,       // pData = ProgID of the driver object to create
    eSET_SUBSCRIPTION = 21,    // iIntCount = index k, *iIntData = name length, pData = array name
    eSET_PUBLICATION = 22,     // as eSET_SUBSCRIPTION; the array exists in the store before
    eGET_WINDOW_RECT = 23,     // *iIntData = 16, pData receives left, top, right, bottom
    eGET_WINDOW_STYLE = 24,    // *iIntData = 4, pData receives the window style
    eSET_UNDO_MENU = 25,       // to the command manager: the Undo menu item
    eWRITE_FAILED = 26,        // a file port's block did not reach its file; *iIntData = the system
                               // error, pData = the file's device path (UTF-16, terminated); passed on
                               // to every hosted control
    eQUEUE_FULL = 27,          // a queue holds its maximum and takes nothing more (what reads it does
                               // not run); *iIntData = name length, pData = the queue's name; to the
                               // device manager, which tells the ports that read the queue
    eFIND_BEHAVIOR = 2000,     // *iIntData = name length, pData = name; pDataMsg->pData receives it
};
