// Starts a Windows program with no standard output handle, as a service or a window program may
// start a console one: INVALID_HANDLE_VALUE or NULL, as the first argument says. Standard input
// and error are this program's own; the exit status is the started program's.
//     no_stdout_launcher invalid|null PROGRAM
#include <cstdio>
#include <cstring>
#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

int main(int argc, char **argv)
{
	if (argc != 3 ||
	    (std::strcmp(argv[1], "invalid") != 0 && std::strcmp(argv[1], "null") != 0)) {
		std::fprintf(stderr, "usage: no_stdout_launcher invalid|null PROGRAM\n");
		return 2;
	}
	STARTUPINFOA start{};
	start.cb = sizeof start;
	start.dwFlags = STARTF_USESTDHANDLES;
	start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
	start.hStdOutput = std::strcmp(argv[1], "null") == 0 ? nullptr : INVALID_HANDLE_VALUE;
	start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
	std::string line = std::string("\"") + argv[2] + "\"";
	PROCESS_INFORMATION started{};
	if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
	                    &started)) {
		std::fprintf(stderr, "no_stdout_launcher: cannot start %s: error %lu\n", argv[2],
		             GetLastError());
		return 2;
	}
	WaitForSingleObject(started.hProcess, INFINITE);
	DWORD status = 2;
	GetExitCodeProcess(started.hProcess, &status);
	CloseHandle(started.hProcess);
	CloseHandle(started.hThread);
	return static_cast<int>(status);
}
