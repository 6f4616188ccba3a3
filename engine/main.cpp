// The engine executable: command line, parameter reader, then the run with the data-file routines.
#include <malloc.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "engine/io/avs.h"
#include "engine/io/avs_files.h"
#include "engine/io/command_line.h"
#include "engine/io/data_output.h"
#include "engine/io/input_reader.h"
#include "engine/io/run_files.h"
#include "engine/parameters.h"
#include "engine/run_driver.h"

namespace {

// A resumed run that fails changes no file: its AVS files and its output go back as they were
// before it. The failure's line, and why the output could not be put back where it could not.
std::string with_put_back(const std::string& failure) {
  Put_back_resumed_avs();
  const std::string failed = Put_back_resumed_output();
  return failed.empty() ? failure : failure + "; " + failed;
}

// A diverged run, and any other way out of a failed resumed run (a failure that ends the process
// where it is found), puts the files back too; once the restart file is in place they are kept.
void put_back_at_exit() {
  Put_back_resumed_avs();
  const std::string failed = Put_back_resumed_output();
  if (!failed.empty()) std::fprintf(stderr, "%s\n", failed.c_str());
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char* argv[]) {
  // The data-file library builds its stores, frees them and builds them again as the run reads its
  // files and saves them: the heap keeps the memory it was given rather than handing it back and
  // faulting it in again, and its large blocks come from the heap too, not each from a mapping of
  // its own. (The fields have their own allocator.)
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  Open_standard_streams();
  // A file-size limit (ulimit -f) then fails the write that passes it, as a full disk does, and the
  // save reports it, in place of the signal ending the process with nothing said.
  std::signal(SIGXFSZ, SIG_IGN);
  // A standard stream that is a pipe whose reader has gone loses its lines, and the run goes on, as
  // with a stream that starts closed: the failed write returns EPIPE, which stdio drops.
  std::signal(SIGPIPE, SIG_IGN);
  std::atexit(put_back_at_exit);
  int status = 1;
  try {
    file_get(argc, argv);
    Corvane_file_io(In_zel, Out_zel, Sum_zel, Def_zel, Ctrl_zel, Res_zel);
    if (RESUMED && last_ts == MSTEP) {
      // The restart file holds the run's last step: the files stay as they are.
      std::fprintf(stderr, "#nothing is left to run: %s is at step %d, the last of output.GTS*output.Num_snap; "
                   "raise output.Num_snap to extend the run\n", In_zel, last_ts);
      Close_data_files();
      return 0;
    }

    Run_io io;
    io.Set_avs_parameters = Set_avs_parameters;
    io.Init_avs = Init_avs;
    io.Init_avs_p = Init_avs_p;
    io.Output_avs = Output_avs;
    io.Output_avs_charge = Output_avs_charge;
    io.Output_avs_p = Output_avs_p;
    io.Output_zel = Output_zel;
    // A run with its output switched off writes no restart either.
    io.Save_Restart_zel = SW_ZEL == 1 ? Save_Restart_zel : nullptr;
    io.Force_restore_parameters = Force_restore_parameters;
    io.Restore_saved_state_again = Restore_saved_state_again;
    io.Write_data_file = Write_data_file;
    io.Delete_data_file = Delete_data_file;
    io.Check_placed_particles = Check_placed_particles;
    io.Open_run_files = Open_run_files;
    // A resumed run that diverges changes no file: its AVS files and its output go back as they were.
    io.Restore_on_divergence = put_back_at_exit;
    status = Run_simulation(io);
  } catch (const std::bad_alloc&) {
    // A working container that could not grow (the engine's own tables say their size when they
    // fail): the run stops as for any failed allocation, its files as they were saved last.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", with_put_back("Allocation Failure! a working table of the run could not grow").c_str());
    status = 1;
  } catch (const std::exception& e) {
    // A failed save of the output or restart file, or a failure inside the data-file library: the
    // run stops here, with the files on disk as they were saved last (a resumed run's as before it).
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", with_put_back(Named_as_given(Failure_text(e.what()))).c_str());
    status = 1;
  }
  Close_data_files();
  return status;
}
