#pragma once
// The creator notice every writer puts at the top of its files.
inline const char* ExportCreatorNotice()
{
    return "Creator sylvo, an interactive modeller for plants and organic forms";
}
