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
