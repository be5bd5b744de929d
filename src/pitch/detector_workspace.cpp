#include "pitch/detector_workspace.h"

#include "pitch/autocorrelation.h"
#include "pitch/pitch_detector.h"

#include <fftw3.h>

namespace tonkelo {

DetectorWorkspace::DetectorWorkspace(std::size_t block_length) {
    prepare_autocorrelate(block_length);
    // Trimming keeps at most block_length - 1 samples.
    if (block_length > 1) {
        reserve(detail::fft_size_for(2 * (block_length - 1)));
    }
}

DetectorWorkspace::~DetectorWorkspace() {
    fftwf_free(_real);
    fftwf_free(_spectrum);
}

bool DetectorWorkspace::reserve(std::size_t points) {
    if (points <= _points) {
        return true;
    }
    fftwf_free(_real);
    fftwf_free(_spectrum);
    // FFTW's own allocator gives the alignment its plans were made for.
    _real = fftwf_alloc_real(points);
    _spectrum = reinterpret_cast<float*>(fftwf_alloc_complex(points / 2 + 1));
    _points = _real != nullptr && _spectrum != nullptr ? points : 0;
    return _points != 0;
}

} // namespace tonkelo
