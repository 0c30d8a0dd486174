# wireview: `make test` and `make run` do all the set-up on a fresh Debian machine.

BUILD      ?= build
SAN_BUILD  ?= build-sanitize
TSAN_BUILD ?= build-tsan
REL_BUILD  ?= build-release
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
FUZZ_TIME  ?= 60
SOAK_TICKS ?= 100000
SOAK_SEED  ?= 1
PREFIX     ?= /usr/local
FUZZ_TARGETS := numtext script viewer scene_text scene_binary child_messages

# Debian packages the build needs, and those the optional checks use.
PACKAGES       := g++ cmake ninja-build qt6-base-dev libgtest-dev libgmock-dev libbenchmark-dev libtbb-dev \
                  fonts-dejavu-core libassimp-dev assimp-utils help2man libfontconfig-dev \
                  libseccomp-dev pkg-config
CHECK_PACKAGES := xvfb xdotool imagemagick desktop-file-utils shared-mime-info libxml2-utils dpkg-dev \
                  assimp-testmodels librsvg2-bin libglib2.0-bin
PACKAGE_PACKAGES := dpkg-dev
FUZZ_PACKAGES  := clang libclang-rt-14-dev
LINT_PACKAGES  := clang-format clang-tidy

# The benchmarks run this many times; the figures are the medians and spreads.
BENCH_REPETITIONS ?= 10

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps build-deps build test run sanitize tsan bench fuzz soak corpus install package format format-check tidy naming clean pictures

all: build

# Installs whatever is missing with apt-get (as root, or through sudo).
define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi
endef

# What building needs; deps adds the tools of the optional checks.
build-deps:
	$(call install_missing,$(PACKAGES))

deps: build-deps
	-$(call install_missing,$(CHECK_PACKAGES))

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Only the program and what it links: a first look at the window does not
# wait for the tests and the benchmarks (make test builds everything).
run: build-deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target wireview
	$(BUILD)/src/wireview

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	cmake -S . -B $(SAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DWIREVIEW_SANITIZE=address,undefined -DWIREVIEW_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# Under ThreadSanitizer: the parallel frame's, the picture's bands' and the
# threads' tests, the import child's memory cap (the tool's own cap on
# resident memory stands in for the address-space limit), and the built
# binary end to end (tests/tsan/binary_check.sh: the bunny imported and
# flown over on eight threads into a picture). oneTBB itself is not built for
# it: the parallel loop states the hand-over between threads, and reports
# inside oneTBB's own code are suppressed (tests/tsan.supp). Any other report
# fails. The folder browser's tests too: its thread hands listings over.
TSAN_TESTS := ParallelFrame|BandReplay|SpanLineRows|CanvasBatch|Threads|FolderBrowser|ChildTest.AMisbehavingChildIsAOneLineError
TSAN_ENV := TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp"
tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DWIREVIEW_SANITIZE=thread -DWIREVIEW_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target core_tests parallel_tests import_tests wireview
	cd $(TSAN_BUILD) && $(TSAN_ENV) ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'
	$(TSAN_ENV) bash tests/tsan/binary_check.sh $(TSAN_BUILD)/src/wireview $(CURDIR)

# Every benchmark BENCH_REPETITIONS times. The console shows each one's
# aggregates, then the median and range of every benchmark and the ratios
# (median and range, repetition by repetition); BENCH_JSON=file also writes
# every repetition and the ratios (entries named ratio/A/B) as JSON.
bench: deps
	cmake -S . -B $(REL_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	cmake --build $(REL_BUILD) -j $(JOBS) --target wireview_bench
	./$(REL_BUILD)/bench/wireview_bench --benchmark_repetitions=$(BENCH_REPETITIONS) \
	  $(if $(BENCH_JSON),--benchmark_out=$(BENCH_JSON) --benchmark_out_format=json)

# The libFuzzer targets (clang; the whole build instrumented for coverage, with
# AddressSanitizer and UndefinedBehaviorSanitizer), each run for FUZZ_TIME
# seconds from its checked-in corpus. New inputs go to $(FUZZ_BUILD)/corpus/;
# a crash, a hang or a broken property keeps the input as
# $(FUZZ_BUILD)/crash-<target>-* and stops with a non-zero status.
fuzz: deps
	$(call install_missing,$(FUZZ_PACKAGES))
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DWIREVIEW_FUZZ=ON -DWIREVIEW_BENCH=OFF -DWIREVIEW_SANITIZE=fuzzer-no-link,address,undefined $(CMAKE_ARGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS:%=%_fuzzer)
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t; \
	  dict=""; if [ -f fuzz/$$t.dict ]; then dict="-dict=fuzz/$$t.dict"; fi; \
	  echo "fuzz: $$t for $(FUZZ_TIME) s"; \
	  $(FUZZ_BUILD)/fuzz/$${t}_fuzzer -max_total_time=$(FUZZ_TIME) -timeout=10 -print_final_stats=1 $$dict \
	    -artifact_prefix=$(FUZZ_BUILD)/crash-$$t- $(FUZZ_BUILD)/corpus/$$t fuzz/corpus/$$t || exit 1; \
	done

# The long soak run (Release): SOAK_TICKS headless ticks under seeded random
# events, every frame checked, the memory at a tenth and at the end compared.
soak: deps
	cmake -S . -B $(REL_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	cmake --build $(REL_BUILD) -j $(JOBS) --target viewer_soak
	$(REL_BUILD)/tests/soak/viewer_soak $(SOAK_TICKS) $(SOAK_SEED)

# The viewer on every model file of Debian's public test-model collection
# (assimp-testmodels, files made by dozens of tools): a table per format of
# the files opened and refused, with the reasons; it fails when a file ends
# in any other way (a crash, a hang, a message of no known kind).
corpus: build
	$(call install_missing,assimp-testmodels)
	tests/corpus/run_corpus.sh ./$(BUILD)/src/wireview

# The README's pictures, drawn by the headless mode from the scripts beside them:
# docs/pictures/NAME.script (with an optional first line "# scene: FILE") gives
# docs/pictures/NAME.png. The dense torus of the outline picture is made first,
# into the build folder.
pictures: build
	@mkdir -p $(BUILD)/pictures && awk -f docs/pictures/torus.awk > $(BUILD)/pictures/torus.obj
	@for script in docs/pictures/*.script; do \
	  scene=$$(sed -n '1s/^# scene: //p' $$script); \
	  options=$$(sed -n '2s/^# options: //p' $$script); \
	  echo "pictures: $${script%.script}.png"; \
	  ./$(BUILD)/src/wireview --headless $${scene:+--scene $$scene} $$options --script $$script \
	    --trace /dev/null --png $${script%.script}.png || exit 1; \
	done

# Installs the binary, the desktop entry, the icon, the scene file type and
# the man page under PREFIX (DESTDIR, if set, is put in front of it), from a
# Release build.
install: deps
	cmake -S . -B $(REL_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	cmake --build $(REL_BUILD) -j $(JOBS) --target wireview wireview_manpage
	DESTDIR="$(DESTDIR)" cmake --install $(REL_BUILD) --prefix "$(PREFIX)" --strip

# The Debian package, $(REL_BUILD)/wireview_<version>_<arch>.deb.
package: deps
	$(call install_missing,$(PACKAGE_PACKAGES))
	cmake -S . -B $(REL_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	cmake --build $(REL_BUILD) -j $(JOBS) --target wireview wireview_manpage
	cd $(REL_BUILD) && cpack -G DEB

format:
	$(call install_missing,$(LINT_PACKAGES))
	clang-format -i $$(git ls-files '*.cpp' '*.hpp')

# Fails, naming the files, when any tracked source is not formatted.
format-check:
	$(call install_missing,$(LINT_PACKAGES))
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.hpp')

# Only the findings: clang's count of the warnings it was told to hide
# ("N warnings generated.") is left out.
tidy: build
	$(call install_missing,$(LINT_PACKAGES))
	@status=0; clang-tidy -p $(BUILD) --quiet $$(git ls-files 'src/*.cpp') > $(BUILD)/tidy.log 2>&1 || status=$$?; \
	grep -Ev '^[0-9]+ (warning|error)s? (and [0-9]+ (warning|error)s? )?generated\.$$' $(BUILD)/tidy.log; \
	exit $$status

# The naming rule of docs/architecture.md, held by clang-tidy's naming check
# (configured in .clang-tidy): fails, naming them, on any name that breaks it.
naming: build
	$(call install_missing,$(LINT_PACKAGES))
	@status=0; git ls-files 'src/*.cpp' 'tests/*.cpp' | xargs -P $(JOBS) -n 4 clang-tidy -p $(BUILD) --quiet \
	  --checks='-*,readability-identifier-naming' --warnings-as-errors='*' > $(BUILD)/naming.log 2>&1 || status=$$?; \
	grep -E '(warning|error): ' $(BUILD)/naming.log | sort -u; \
	exit $$status

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(TSAN_BUILD) $(REL_BUILD) $(FUZZ_BUILD)
