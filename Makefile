# The project's commands. `make` builds everything; `make demo` runs the virtual
# board's tour; `make test` builds all three configurations and runs every test.
JOBS ?= $(shell nproc)
PRESETS := host host-sanitize aarch64-uefi

.PHONY: all demo test $(PRESETS) clean

all: $(PRESETS)

$(PRESETS):
	@cmake --preset $@ > /dev/null
	@cmake --build --preset $@ -j $(JOBS)

demo: host
	build/host/ecsim demo

test: all
	ctest --preset host -j $(JOBS)
	ctest --preset host-sanitize -j $(JOBS)

clean:
	rm -rf build
