// Writes that reach the disk: syncing a written file and the folder that holds it, replacing a file
// by a complete new one in a single rename, and the scratch entries (temporary files and work
// folders) that are removed when the process exits, whatever way it ends through exit().
// Failures keep errno as the failing system call set it.
#pragma once

#include <cstdio>
#include <string>

// Flushes the stream and syncs its file to the disk.
bool fzel_sync_stream(std::FILE* stream);
// Syncs the file at path (written and closed before) to the disk.
bool fzel_sync_path(const char* path);
// Syncs the folder that holds path, so that a file created or renamed there stays after a crash.
bool fzel_sync_folder_of(const char* path);
// The file a write through path reaches: path with its symbolic links followed (also one that
// leads to no file yet), so that a new file put in its place replaces the link's target, not the
// link. Path itself when it is no link.
std::string fzel_link_target(const char* path);
// Syncs the complete new file temporary and renames it over target (both in one folder); true when
// target has been replaced. The folder is synced then, and folderSynced tells whether that worked.
// On failure target is as it was and temporary is removed.
bool fzel_replace_file(const char* temporary, const char* target, bool& folderSynced);
// The same for a temporary file that its writer synced (and has not written since): it is renamed
// without being synced again.
bool fzel_replace_synced_file(const char* temporary, const char* target, bool& folderSynced);
// Called with the temporary and the target just before each replacing rename of the two calls
// above, so that a caller that holds a lock of the target can take the same lock of the new file
// while the old one still stands under the name; none by default.
using FzelBeforeReplace = void (*)(const char* temporary, const char* target);
void fzel_before_replace(FzelBeforeReplace hook);
// What the last fzel_replace_file did, so that a save that fails after its rename (the folder sync,
// or reading the new file back) is told from one that left the old file: whether it replaced its
// target, and the errno of the folder sync that failed then (0 when synced). Taking it clears it.
struct FzelReplaceNote {
  bool replaced = false;
  int folderError = 0;
  std::string readBackError;  // why the new file could not be read back, when that failed
};
FzelReplaceNote fzel_take_replace_note();
// The same, left in place for the caller further up.
const FzelReplaceNote& fzel_replace_note();
// Notes why the file just put in place could not be read back (the reader's message).
void fzel_note_read_back_error(const std::string& why);

// Scratch entries of this process: registered when created, forgotten when removed. Those still
// there when the process exits are removed then (files first, then the folders when empty).
void fzel_scratch_add(const std::string& path);
// Creates the file (or, with folder, the folder) path with owner-only access, or takes over the one
// there when a process that ended without removing it (a kill, a crash) left it: a taken-over file
// is emptied, a taken-over folder loses the files in it. The entry is registered and held locked
// until it is forgotten or removed, which tells other processes that it is in use. 1 when path is
// now this process's scratch entry, 0 when an entry in use (or not one that can be taken over)
// stands there, -1 when it cannot be made (errno tells why).
int fzel_scratch_claim(const std::string& path, bool folder);
void fzel_scratch_forget(const std::string& path);
// Deletes a scratch file and forgets it; one that can not be deleted stays registered for the exit
// to try again (and to name it when that fails too). errno stays as it was.
void fzel_scratch_remove(const std::string& path);
