# make test: set up this machine, build every preset and run every test.
# make run:  build and start Quorvel (under Wine where the machine is not Windows).
SHELL := /bin/bash
JOBS ?= $(shell nproc)
WINEPREFIX_DIR := $(CURDIR)/build/windows/wineprefix

.PHONY: deps build test test-native test-asan test-windows run demo bench soak clean

deps:
	@bash cmake/ensure-deps.sh

build: deps
	cmake --preset native >/dev/null && cmake --build --preset native -j $(JOBS)
	cmake --preset native-asan >/dev/null && cmake --build --preset native-asan -j $(JOBS)
	cmake --preset windows >/dev/null && cmake --build --preset windows -j $(JOBS)

test-native:
	ctest --preset native -j $(JOBS)

test-asan:
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	    ctest --preset native-asan -j $(JOBS)

# Windows tests run under Wine in the build's own prefix, on a virtual X display.
test-windows:
	status=0; xvfb-run -a -s '-screen 0 1280x1024x24' ctest --preset windows || status=$$?; \
	    WINEPREFIX=$(WINEPREFIX_DIR) wineserver -k 2>/dev/null || true; exit $$status

test: build
	$(MAKE) --no-print-directory test-native
	$(MAKE) --no-print-directory test-asan
	$(MAKE) --no-print-directory test-windows

# Builds the Windows program and starts it: directly on Windows, elsewhere under Wine in the
# build's own prefix. A window needs a display; without one this says so and fails.
run:
	@if [ "$(OS)" != "Windows_NT" ] && [ -z "$$DISPLAY" ]; then \
	    echo "make run: there is no display (DISPLAY is empty), so Quorvel's window cannot be shown." >&2; \
	    echo "Run it in a desktop session, or set DISPLAY to an X display to show it on." >&2; \
	    exit 1; \
	fi
	@bash cmake/ensure-deps.sh
	cmake --preset windows >/dev/null && cmake --build --preset windows -j $(JOBS) --target Quorvel
	@if [ "$(OS)" = "Windows_NT" ]; then build/windows/Quorvel.exe; \
	else build/windows/wine-run build/windows/Quorvel.exe; fi

clean:
	rm -rf build
