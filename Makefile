# The project's commands. `make` builds everything; `make demo` runs the virtual
# board's tour; `make test` builds every configuration and runs every test;
# `make fuzz FUZZ_SECONDS=N` runs every fuzz harness for N seconds;
# `make bench` measures (figures in build/bench/); `make edk2 EDK2_DIR=DIR`
# builds the driver with EDK II's own build in the EDK II workspace DIR.
# `make test` ends with the driver in real EDK II firmware under QEMU
# (tools/run-firmware-test) and, when EDK2_DIR is set, with EDK II's build.
JOBS ?= $(shell nproc)
# The shipped image first: the host tests also run it under emulation.
PRESETS := aarch64-uefi host host-sanitize aarch64-uefi-qemu-virt
FUZZ_SECONDS ?= 60
# The short run of each harness that `make test` includes.
FUZZ_TEST_SECONDS ?= 8

EDK2_DIR ?=

.PHONY: all deps demo test bench $(PRESETS) host-fuzz fuzz edk2 clean

all: $(PRESETS)

# Missing Debian packages are installed first, so that a fresh machine needs
# nothing but this repository.
deps:
	@tools/install-deps

$(PRESETS): deps
	@cmake --preset $@ > /dev/null
	@cmake --build --preset $@ -j $(JOBS)

# The fuzz harnesses and only what they need (clang, libFuzzer, both sanitizers).
host-fuzz: deps
	@cmake --preset host-fuzz > /dev/null
	@cmake --build --preset host-fuzz -j $(JOBS)

demo: host
	build/host/ecsim demo

test: all host-fuzz
	ctest --preset host -j $(JOBS)
	ctest --preset host-sanitize -j $(JOBS)
	Fuzz/run-harnesses $(FUZZ_TEST_SECONDS)
	tools/run-firmware-test
	@if [ -n "$(EDK2_DIR)" ]; then tools/edk2-build "$(EDK2_DIR)" --test; \
	else echo "EDK II build: skipped (EDK2_DIR is not set)"; fi

# The four EDK II builds (CLANGDWARF and GCC, RELEASE and NOOPT) and their
# image checks; logs in build/edk2/.
edk2: deps
	@tools/edk2-build "$(EDK2_DIR)"

fuzz: host-fuzz
	Fuzz/run-harnesses $(FUZZ_SECONDS)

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
