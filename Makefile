# Set-up and everyday commands. Each target bootstraps the Debian packages it
# needs first, so `make test` and `make run` work on a fresh machine.
BUILD_DIR ?= build
JOBS ?= 2
ARTEFACTS := $(BUILD_DIR)/TavrinSorvel2Pro_artefacts/Release
STANDALONE := "$(ARTEFACTS)/Standalone/Tavrin Sorvel 2 Pro"

.PHONY: all bootstrap configure build test run clean bench artwork

all: build

bootstrap:
	@bash scripts/bootstrap.sh

configure: bootstrap
	@if [ ! -f $(BUILD_DIR)/CMakeCache.txt ]; then \
	    gen=""; command -v ninja >/dev/null 2>&1 && gen="-G Ninja"; \
	    cmake -S . -B $(BUILD_DIR) $$gen -DCMAKE_BUILD_TYPE=Release; \
	fi

build: configure
	cmake --build $(BUILD_DIR) -j$(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j$(JOBS)

run: build
	@bash scripts/run.sh $(STANDALONE) $(BUILD_DIR)/tavrin-render out

bench: build
	$(BUILD_DIR)/vqcore_bench --benchmark_counters_tabular=true

# Redraws the device face of the artwork view; the JPEG is committed, so this
# is needed only after changing tools/artwork/ArtworkGenerator.cpp.
artwork: configure
	cmake --build $(BUILD_DIR) -j$(JOBS) --target artwork_generator
	$(BUILD_DIR)/artwork_generator resources/tavrin_sorvel_pro_ui.jpg

clean:
	rm -rf $(BUILD_DIR)

# Per-user install where Linux hosts look (~/.vst3, ~/.lv2, ~/.local/bin and a
# desktop entry); `make uninstall` removes exactly what it put there.
.PHONY: install uninstall
install: build
	@BUILD_DIR=$(BUILD_DIR) bash scripts/install.sh

uninstall:
	@bash scripts/install.sh --uninstall

# ---------------------------------------------------------------------------
# Reliability. `make soak` runs the engine's robustness sweep with many seeds;
# `make test-asan` and `make test-tsan` build the tests with AddressSanitizer +
# UndefinedBehaviorSanitizer or ThreadSanitizer in their own build folders and
# run them under CTest; `make fuzz` builds the libFuzzer targets with clang and
# runs each for FUZZ_SECONDS; `make fuzz-ci` runs each for a few seconds from
# the committed seed corpus. (`make test` replays that corpus in every build.)
SOAK_SEEDS ?= 20
ASAN_DIR ?= build-asan
TSAN_DIR ?= build-tsan
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_CI_SECONDS ?= 5
SANITIZED_TARGETS := vqcore_tests plugin_tests render_tests tavrin-render TavrinSorvel2Pro_Standalone \
                     fuzz_state fuzz_state_text fuzz_preset fuzz_render_options
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
                 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
                 TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

.PHONY: soak test-asan test-tsan fuzz fuzz-ci bootstrap-fuzz

soak: configure
	cmake --build $(BUILD_DIR) -j$(JOBS) --target vqcore_tests
	TAVRIN_SOAK_SEEDS=$(SOAK_SEEDS) $(BUILD_DIR)/vqcore_tests --gtest_filter='Robustness.*'

# $(1): build folder, $(2): extra CMake arguments
define configure_variant
	@if [ ! -f $(1)/CMakeCache.txt ]; then \
	    gen=""; command -v ninja >/dev/null 2>&1 && gen="-G Ninja"; \
	    cmake -S . -B $(1) $$gen -DCMAKE_BUILD_TYPE=Release $(2); \
	fi
endef

test-asan: bootstrap
	$(call configure_variant,$(ASAN_DIR),-DTAVRIN_SANITIZE=address)
	cmake --build $(ASAN_DIR) -j$(JOBS) --target $(SANITIZED_TARGETS)
	cd $(ASAN_DIR) && $(SANITIZER_ENV) ctest --output-on-failure -j$(JOBS)

test-tsan: bootstrap
	$(call configure_variant,$(TSAN_DIR),-DTAVRIN_SANITIZE=thread)
	cmake --build $(TSAN_DIR) -j$(JOBS) --target $(SANITIZED_TARGETS)
	cd $(TSAN_DIR) && $(SANITIZER_ENV) ctest --output-on-failure -j$(JOBS)

bootstrap-fuzz:
	@bash scripts/bootstrap.sh fuzz

$(FUZZ_DIR)/CMakeCache.txt: | bootstrap-fuzz
	$(call configure_variant,$(FUZZ_DIR),-DTAVRIN_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)

# FUZZ_TARGETS=name... (state, state_text, preset, render_options) builds and
# runs only those.
FUZZ_BUILD_TARGETS = $(if $(FUZZ_TARGETS),$(addprefix fuzz_,$(FUZZ_TARGETS)),fuzz_targets)

fuzz: bootstrap-fuzz $(FUZZ_DIR)/CMakeCache.txt
	cmake --build $(FUZZ_DIR) -j$(JOBS) --target $(FUZZ_BUILD_TARGETS)
	@bash scripts/fuzz.sh $(FUZZ_SECONDS) $(FUZZ_DIR)

fuzz-ci: bootstrap-fuzz $(FUZZ_DIR)/CMakeCache.txt
	cmake --build $(FUZZ_DIR) -j$(JOBS) --target fuzz_targets
	@bash scripts/fuzz.sh $(FUZZ_CI_SECONDS) $(FUZZ_DIR)

# Mutation run: one small change at a time in the engine and the parameter
# table, each rebuilt in the JUCE-free build (build-mutate) and checked by
# vqcore_tests. MUTANTS=N mutants (default 60) drawn with SEED from every
# candidate site, or MUTANTS=all; survivors go to build-mutate/survivors.txt.
# JOBS mutants at once, each in its own copy of the tree; RESUME=1 continues
# an interrupted run. Minutes for the default sample, hours for all; not part
# of `make test`.
MUTANTS ?= 60
SEED ?= 1
MUTATE_DIR ?= build-mutate

.PHONY: mutate
mutate: bootstrap
	python3 scripts/mutate.py --mutants $(MUTANTS) --seed $(SEED) --build $(MUTATE_DIR) --jobs $(JOBS) $(if $(RESUME),--resume)
