# make test: set up this machine, build every preset and run every test.
# make bench: quorvel against the tools people use instead, on UTF-16 files against single bytes,
#             its memory and its scaling, and the Windows build under Wine with SSE2 and without
#             (figures into bench/RESULTS.md, pictures of them beside it; trees and copies under
#             build/bench/).
# make run:  build and start Quorvel (under Wine where the machine is not Windows).
# make demo: rename a copy of the sample project samples/Alpha with the quorvel command line.
# make dist: the packages, in build/dist: the Debian package of the command line, the source
#            archive and the Windows zip (Quorvel.exe with the console program quorvel.com).
# make format: clang-format 16 over every C++ file of ours (samples/ is left as saved).
SHELL := /bin/bash
JOBS ?= $(shell nproc)
WINEPREFIX_DIR := $(CURDIR)/build/windows/wineprefix

.PHONY: deps build test test-native test-asan test-tsan test-windows test-fuzz run demo dist bench soak format clean

deps:
	@bash cmake/ensure-deps.sh

build: deps
	cmake --preset native >/dev/null && cmake --build --preset native -j $(JOBS)
	cmake --preset native-asan >/dev/null && cmake --build --preset native-asan -j $(JOBS)
	cmake --preset native-tsan >/dev/null && cmake --build --preset native-tsan -j $(JOBS)
	cmake --preset windows >/dev/null && cmake --build --preset windows -j $(JOBS)

test-native:
	ctest --preset native -j $(JOBS)

test-asan:
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	    ctest --preset native-asan -j $(JOBS)

# The tests that start threads (label "threads"), under ThreadSanitizer.
test-tsan:
	ctest --preset native-tsan -j $(JOBS)

# Windows tests run under Wine in the build's own prefix, on a virtual X display; a crash ends its
# test at once with the fault's address (cmake/wine-run.sh.in). Then the tests that start threads
# run THREAD_REPEATS times more, reliability_thread_rounds_test with THREAD_ROUNDS rounds of the
# check a run: a fault that ends one run in fifteen escapes R tries with probability (14/15)^R,
# and on the fault this was made for one round of the check found it about a ninth as often as a
# run of project_references_test, so the 600 rounds here stand for some 65 runs: about 1 %.
THREAD_REPEATS ?= 3
THREAD_ROUNDS ?= 200
WINDOWS_TESTS = ctest --preset windows && \
    QUORVEL_THREAD_ROUNDS=$(THREAD_ROUNDS) ctest --preset windows -L threads -j 4 \
        --repeat until-fail:$(THREAD_REPEATS)
test-windows:
	status=0; xvfb-run -a -s '-screen 0 1280x1024x24' sh -c '$(WINDOWS_TESTS)' || status=$$?; \
	    WINEPREFIX=$(WINEPREFIX_DIR) wineserver -k 2>/dev/null || true; exit $$status

# The fuzz targets, built with clang in a folder of their own, each run for a few seconds.
FUZZ_DIR := $(CURDIR)/build/fuzz
FUZZ_SECONDS ?= 12
test-fuzz: deps
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	    -DCMAKE_CXX_COMPILER=clang++ -DQUORVEL_FUZZ=ON -DQUORVEL_SANITIZE=ON \
	    -DQUORVEL_FUZZ_SECONDS=$(FUZZ_SECONDS) >/dev/null
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_match fuzz_pieces fuzz_content fuzz_guids
	ctest --test-dir $(FUZZ_DIR) -L fuzz -j 4 --output-on-failure

test: build
	$(MAKE) --no-print-directory test-native
	$(MAKE) --no-print-directory test-asan
	$(MAKE) --no-print-directory test-tsan
	$(MAKE) --no-print-directory test-windows
	$(MAKE) --no-print-directory test-fuzz

# The long runs: 200 crashes natively and 40 under Wine, the heaviest hostile inputs under Wine
# too, many more random cases against the reference, the tests that start threads 30 times over
# under Wine (800 rounds a run, within a test's ten-minute limit), quorvel.com's checks and runs
# with 2, 4 and 8 jobs against --jobs 1 on a generated tree of 3,000 files, and five minutes of
# each fuzz target.
SOAK_DIR := $(CURDIR)/build/soak
soak: build
	QUORVEL_SOAK=1 QUORVEL_CRASH_KILLS=200 ctest --preset native -R '^reliability_' -j 2
	QUORVEL_REFERENCE_ROUNDS=25 QUORVEL_REFERENCE_SEED=$$RANDOM ctest --preset native -R '^reference_diff_test$$'
	QUORVEL_SOAK=1 QUORVEL_CRASH_KILLS=40 xvfb-run -a ctest --preset windows -R '^reliability_(hostile|crash|copy_crash)'; \
	    status=$$?; WINEPREFIX=$(WINEPREFIX_DIR) wineserver -k 2>/dev/null || true; [ $$status = 0 ]
	$(MAKE) --no-print-directory test-windows THREAD_REPEATS=30 THREAD_ROUNDS=800
	status=0; xvfb-run -a python3 tests/reliability/jobs_soak.py --quorvel build/windows/quorvel.com \
	    --wine-run build/windows/wine-run --files 3000 --rounds 20 --jobs 2,4,8 $(SOAK_DIR) || status=$$?; \
	    WINEPREFIX=$(WINEPREFIX_DIR) wineserver -k 2>/dev/null || true; exit $$status
	$(MAKE) --no-print-directory test-fuzz FUZZ_SECONDS=300

# Builds the Windows program and starts it: directly on Windows, elsewhere under Wine in a prefix
# of its own (build/windows/run-prefix), apart from the tests'. A window needs a display; without
# one this says so and fails.
run:
	@if [ "$(OS)" != "Windows_NT" ] && [ -z "$$DISPLAY" ]; then \
	    echo "make run: there is no display (DISPLAY is empty), so Quorvel's window cannot be shown." >&2; \
	    echo "Run it in a desktop session, or set DISPLAY to an X display to show it on." >&2; \
	    exit 1; \
	fi
	@bash cmake/ensure-deps.sh
	cmake --preset windows >/dev/null && cmake --build --preset windows -j $(JOBS) --target Quorvel
	@if [ "$(OS)" = "Windows_NT" ]; then build/windows/Quorvel.exe; \
	else QUORVEL_WINEPREFIX=$(CURDIR)/build/windows/run-prefix QUORVEL_WINE_MANAGED=1 \
	    build/windows/wine-run build/windows/Quorvel.exe; fi

# The command line on a fresh copy of the sample project in build/demo: the tree before, the
# resource script (UTF-16 LE, shown decoded) before, the run, the tree after, the script after
# and one rewritten header.
DEMO_BUILD ?= build/native
DEMO_DIR := build/demo
demo:
	cmake --preset native -B $(DEMO_BUILD) >/dev/null && cmake --build $(DEMO_BUILD) -j $(JOBS) --target quorvel
	rm -rf $(DEMO_DIR) && mkdir -p $(DEMO_DIR) && cp -R samples/Alpha $(DEMO_DIR)/Alpha
	@echo "== Before:" && find $(DEMO_DIR)/Alpha | sort
	@echo "== $(DEMO_DIR)/Alpha/Alpha/Alpha.rc (UTF-16 LE), its lines that name the project:" && \
	    iconv -f UTF-16 -t UTF-8 $(DEMO_DIR)/Alpha/Alpha/Alpha.rc | sed 's/\r$$//' | grep -n -i -e alpha -e beta
	$(DEMO_BUILD)/quorvel --yes $(DEMO_DIR)/Alpha Beta
	@echo "== After:" && find $(DEMO_DIR)/Beta | sort
	@echo "== $(DEMO_DIR)/Beta/Beta/Beta.rc (UTF-16 LE), the same lines:" && \
	    iconv -f UTF-16 -t UTF-8 $(DEMO_DIR)/Beta/Beta/Beta.rc | sed 's/\r$$//' | grep -n -i -e alpha -e beta
	@echo "== $(DEMO_DIR)/Beta/Beta/BetaVersion.h:" && sed 's/\r$$//' $(DEMO_DIR)/Beta/Beta/BetaVersion.h

# The packages, made by CPack from the native and Windows builds (packaging/CMakeLists.txt says
# what each holds). Only what they hold is built here; make test checks them.
DIST_DIR := $(CURDIR)/build/dist
dist: deps
	cmake --preset native >/dev/null && cmake --build --preset native -j $(JOBS) --target quorvel quorvel_cli_docs
	cmake --preset windows >/dev/null && cmake --build --preset windows -j $(JOBS) --target quorvel Quorvel quorvel_zip_texts
	rm -rf $(DIST_DIR)
	cpack --config build/native/CPackConfig.cmake -B $(DIST_DIR)
	cpack --config build/native/CPackSourceConfig.cmake -B $(DIST_DIR)
	cpack --config build/windows/CPackConfig.cmake -B $(DIST_DIR)
	rm -rf $(DIST_DIR)/_CPack_Packages
	@ls -l $(DIST_DIR)

BENCH_BUILD := $(CURDIR)/build/bench-native
# Debian's matplotlib is imported by Debian's python3, whatever python3 comes first on PATH.
PLOT_PYTHON ?= $(shell [ -x /usr/bin/python3 ] && echo /usr/bin/python3 || echo python3)
BENCH_RUNS ?= 5
# The Windows command line as shipped (SSE2) and built for any i686, each in a folder of its own.
BENCH_WINDOWS := $(CURDIR)/build/bench-windows
BENCH_WINDOWS_PLAIN := $(CURDIR)/build/bench-windows-nosse2

bench: deps
	@bash bench/ensure-tools.sh
	cmake --preset native -B $(BENCH_BUILD) >/dev/null && cmake --build $(BENCH_BUILD) -j $(JOBS) --target quorvel
	cd bench && python3 compare.py --quorvel $(BENCH_BUILD)/quorvel --size 20k --runs $(BENCH_RUNS)
	cd bench && python3 utf16.py --quorvel $(BENCH_BUILD)/quorvel --size 20k --runs $(BENCH_RUNS)
	cd bench && python3 journal.py --quorvel $(BENCH_BUILD)/quorvel --size 20k --runs $(BENCH_RUNS)
	cd bench && python3 memory_check.py --quorvel $(BENCH_BUILD)/quorvel
	cd bench && python3 scaling.py --quorvel $(BENCH_BUILD)/quorvel
	cd bench && python3 cores.py --quorvel $(BENCH_BUILD)/quorvel --size 20k --runs $(BENCH_RUNS)
	cd bench && python3 cores.py --quorvel $(BENCH_BUILD)/quorvel --size 100k --runs 3
	cmake --preset windows -B $(BENCH_WINDOWS) >/dev/null && cmake --build $(BENCH_WINDOWS) -j $(JOBS) --target quorvel
	cmake --preset windows -B $(BENCH_WINDOWS_PLAIN) -DQUORVEL_SSE2=OFF >/dev/null && \
	    cmake --build $(BENCH_WINDOWS_PLAIN) -j $(JOBS) --target quorvel
	cd bench && python3 windows.py --quorvel $(BENCH_WINDOWS)/quorvel.com \
	    --without-sse2 $(BENCH_WINDOWS_PLAIN)/quorvel.com --size 20k --runs $(BENCH_RUNS)
	cd bench && $(PLOT_PYTHON) plot.py

# The project's formatter is clang-format 16 (its InsertBraces keeps every if and loop braced).
# samples/ holds project files as Visual Studio saves them: they are never reformatted.
CLANG_FORMAT ?= clang-format-16
format:
	@command -v $(CLANG_FORMAT) >/dev/null || { \
	    echo "make format: $(CLANG_FORMAT) is missing; on Debian: apt-get install clang-format-16" >&2; \
	    exit 1; }
	git ls-files -z -- '*.cpp' '*.h' ':(exclude)samples/*' | xargs -0 $(CLANG_FORMAT) -i

clean:
	rm -rf build
