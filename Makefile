# make run   installs what is missing, builds, and starts the program in the project's Wine prefix.
# make test  the same set-up, then every test of both architectures through CTest.
# make dist  builds both architectures and writes the release zip and its SHA256SUMS to dist/.
BUILD ?= build
ARCHS := x86_64 i686
B := $(abspath $(BUILD))
PREFIX := $(B)/wineprefix
JOBS ?= $(shell nproc)

.PHONY: all deps build prefix test run bench dist clean

all: build

deps:
	@tools/install-deps.sh

build: deps
	@for a in $(ARCHS); do \
	  cmake -S . -B $(B)/$$a -G Ninja -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-$$a.cmake -DWINE_PREFIX=$(PREFIX) >/dev/null && \
	  cmake --build $(B)/$$a -j $(JOBS) || exit 1; \
	done
	@printf 'subdirs("x86_64" "i686")\n' > $(B)/CTestTestfile.cmake

prefix: build
	@tools/make-prefix.sh $(PREFIX)

test: prefix
	@tools/with-display.sh $(PREFIX) ctest --test-dir $(B) --output-on-failure -j $(JOBS) --timeout 300

run: prefix
	@tools/run-program.sh $(PREFIX) $(B)/x86_64/ctrlscope.exe

bench: prefix
	@tools/make-bench-prefix.sh $(PREFIX)
	@tools/with-display.sh $(PREFIX)-bench env WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d" \
	  wine $(B)/x86_64/ctrlscope_bench.exe
	@tools/with-display.sh $(PREFIX)-crowded env WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d" \
	  wine $(B)/x86_64/ctrlscope_bench.exe --list
	@for n in 656 1000; do \
	  printf 'report page of 500 machines by %s controls, its load in headless Chromium: ' $$n; \
	  python3 tests/report/report_browser_test.py --load-time $(B)/x86_64/ctrlscope-bench-report-$$n.html; \
	done

dist: build
	@tools/make-dist.sh $(B) $(CURDIR)/dist

clean:
	rm -rf $(B)
