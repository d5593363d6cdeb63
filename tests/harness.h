// Test helpers for end-to-end tests: run the real ombrix binary headless and
// read back what it printed and the screenshots it wrote.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace omx_test {

struct run_result {
    int code = -1;  // exit code, or -1 when the process did not exit normally
    std::string out;
    std::string err;
    double cpu_seconds = 0;  // user and system time the process used
};

inline std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A fresh directory under the system's temporary folder.
inline std::string temp_dir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/ombrix-test-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    const char* made = mkdtemp(buf.data());
    return made ? std::string(made) : std::string();
}

// This process's environment with the extra entries ("NAME=value", or a bare
// "NAME" to remove one) in place of inherited ones of the same name.
inline std::vector<std::string> environment_with(const std::vector<std::string>& env_extra) {
    std::vector<std::string> env_s;
    for (const auto& x : env_extra)
        if (x.find('=') != std::string::npos) env_s.push_back(x);
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& x : env_extra) replaced |= x.substr(0, x.find('=')) == name;
        if (!replaced) env_s.push_back(entry);
    }
    return env_s;
}

// Starts `program` with `args` and the environment of environment_with,
// standard input from /dev/null, output and error into the files named (error
// onto `err_fd` instead when it is given). The pid, or -1.
inline pid_t spawn_program(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env_extra, const std::string& out_path,
                           const std::string& err_path, int err_fd = -1) {
    std::vector<std::string> argv_s{program};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_s = environment_with(env_extra);
    std::vector<char*> envp;
    for (auto& e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err_fd >= 0)
        posix_spawn_file_actions_adddup2(&fa, err_fd, 2);
    else
        posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// Runs `program` with `args` (argv[1..]) and the extra environment entries
// ("NAME=value", or a bare "NAME" to remove one), capturing both output
// streams.
inline run_result run_program(const std::string& program, const std::vector<std::string>& args,
                              const std::vector<std::string>& env_extra = {}) {
    run_result r;
    std::string dir = temp_dir();
    std::string out_path = dir + "/out", err_path = dir + "/err";
    const pid_t pid = spawn_program(program, args, env_extra, out_path, err_path);
    if (pid > 0) {
        int status = 0;
        rusage use{};
        if (wait4(pid, &status, 0, &use) == pid && WIFEXITED(status)) r.code = WEXITSTATUS(status);
        r.cpu_seconds = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                        static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    }
    r.out = slurp(out_path);
    r.err = slurp(err_path);
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
    rmdir(dir.c_str());
    return r;
}

inline run_result run_ombrix(const std::vector<std::string>& args,
                             const std::vector<std::string>& env_extra = {}) {
    return run_program(OMBRIX_BIN, args, env_extra);
}

// Splits text into lines without their newlines.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream s(text);
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
}

// The debug lines of a run ("[f%05d] ..."), in order.
inline std::vector<std::string> debug_lines(const std::string& err) {
    std::vector<std::string> out;
    for (auto& l : lines_of(err))
        if (l.size() > 8 && l[0] == '[' && l[1] == 'f') out.push_back(l);
    return out;
}

// A screenshot read back as 0xFFRRGGBB words; empty when the file is not a
// 320x240 binary PPM.
struct ppm {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

inline ppm read_ppm(const std::string& path) {
    ppm p;
    std::string data = slurp(path);
    const std::string header = "P6\n320 240\n255\n";
    if (data.size() != header.size() + 320 * 240 * 3 || data.compare(0, header.size(), header) != 0)
        return p;
    p.w = 320;
    p.h = 240;
    p.px.resize(320 * 240);
    const auto* b = reinterpret_cast<const unsigned char*>(data.data()) + header.size();
    for (size_t i = 0; i < p.px.size(); ++i)
        p.px[i] = 0xFF000000u | static_cast<uint32_t>(b[3 * i]) << 16 |
                  static_cast<uint32_t>(b[3 * i + 1]) << 8 | b[3 * i + 2];
    return p;
}

inline void write_file(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// A folder of a test's own, removed with what is in it.
struct scratch {
    std::string dir = omx_test::temp_dir();
    std::string operator/(const std::string& name) const { return dir + "/" + name; }
    ~scratch() {
        const std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0) std::perror("rm");
    }
};

// The binary started in the background with its streams in files, so that a
// test can signal it while it runs.
struct running {
    pid_t pid = -1;
    std::string err_path;
    // With `err_fd` standard error goes there (a pipe, say) instead of a file.
    running(const std::vector<std::string>& args, const std::string& dir,
            const std::vector<std::string>& env_extra = {}, int err_fd = -1) {
        err_path = dir + "/err";
        pid = spawn_program(OMBRIX_BIN, args, env_extra, "/dev/null", err_path, err_fd);
    }
    // The exit code, or -1 when it did not exit normally or within a minute.
    int wait() {
        int status = 0;
        for (int i = 0; pid > 0 && i < 6000; ++i) {
            const pid_t got = waitpid(pid, &status, WNOHANG);
            if (got == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (got < 0) break;
            usleep(10000);
        }
        return -1;
    }
    // For a failure message: whether the program still runs, or how it ended.
    std::string state() {
        int status = 0;
        if (pid <= 0 || waitpid(pid, &status, WNOHANG) != pid) return "the program is running";
        pid = -1;
        if (WIFSIGNALED(status))
            return "the program died of signal " + std::to_string(WTERMSIG(status));
        return "the program exited with " + std::to_string(WEXITSTATUS(status));
    }
    ~running() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Waits until `path` holds at least `lines` lines, for at most a minute.
inline bool wait_for_lines(const std::string& path, size_t lines) {
    for (int i = 0; i < 6000; ++i) {
        if (omx_test::lines_of(slurp(path)).size() >= lines) return true;
        usleep(10000);
    }
    return false;
}

}  // namespace omx_test
