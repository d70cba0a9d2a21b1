# The project's commands. `make` builds everything; `make demo` runs the virtual
# board's tour; `make test` builds all three configurations and runs every test;
# `make bench` measures (figures in build/bench/).
JOBS ?= $(shell nproc)
PRESETS := host host-sanitize aarch64-uefi

.PHONY: all deps demo test bench $(PRESETS) clean

all: $(PRESETS)

# Missing Debian packages are installed first, so that a fresh machine needs
# nothing but this repository.
deps:
	@tools/install-deps

$(PRESETS): deps
	@cmake --preset $@ > /dev/null
	@cmake --build --preset $@ -j $(JOBS)

demo: host
	build/host/ecsim demo

test: all
	ctest --preset host -j $(JOBS)
	ctest --preset host-sanitize -j $(JOBS)

BENCH_DIR := build/bench
BENCHES := BusEfficiencyBench BoardSpeedBench ImageSizeBench
bench: aarch64-uefi
	@cmake --preset host > /dev/null
	@cmake --build --preset host -j $(JOBS) --target $(BENCHES)
	@mkdir -p $(BENCH_DIR)
	build/host/BusEfficiencyBench --out $(BENCH_DIR)
	build/host/BoardSpeedBench --out $(BENCH_DIR)
	build/host/ImageSizeBench build/aarch64-uefi/EcPlatformDxe.efi \
	  build/aarch64-uefi/EcPlatformDxe.map --out $(BENCH_DIR)
	@cat $(BENCH_DIR)/bus-efficiency.txt $(BENCH_DIR)/board-speed.txt \
	  $(BENCH_DIR)/image-size.txt > $(BENCH_DIR)/summary.txt
	@echo "figures: $(BENCH_DIR)/*.json, $(BENCH_DIR)/summary.txt"

clean:
	rm -rf build
