#!/usr/bin/env bash
# The routines only the AAX deliverable carries are defined in the AAX
# libraries and nowhere in the other deliverables' binaries.
# Usage: check_aax_only_symbols.sh <AAX libraries...> -- <other binaries...>
# A symbol every binary must define (Velmora3::OnParamChange) guards against
# an nm that lists nothing.
set -euo pipefail

names=(
  'CPluginProcessorChain::' 'CProcessorList::'
  'CopyChannelBuffers(' 'CopyChannelBuffer(' 'Sinc(' 'PolarToRect(' 'RectToPolar(' 'LogBase('
  'UnwrapPhase(' 'CubicBezierPoint(' 'Velmora3::LinearMap(' 'Velmora3::MakeZeroPhase('
  'MeanOfBins(' 'LogRegressionOfBins(' 'MapSpectrumToBandsByRegression(' 'MapSpectrumToBandsByPick('
  'FillPreferredNumberGrid(' 'ReadPreferredNumberGrid(' 'CountPreferredBandCentres(' 'GetPreferredBandCentres('
  'XmlTreeParse(' 'XmlTreeCopyNode(' 'XmlTreeCopyAttributes(' 'XmlTreeFirstChild(' 'XmlTreeGetAttribute('
  'XmlTreeFindAttribute(' 'XmlTreeFree(' 'XmlTreeFreeDocument(' 'XmlTreeStrnDup('
  'aaxcp::UTF16ToACP(' 'aaxcp::UTF8ToACPInPlace(' 'aaxcp::ACPToUTF16('
  'Velmora3::ExportCurveDataCSV(' 'Velmora3::ExportRefDataCpp(' 'Velmora3::FirstEmptyString('
  'GetEffectDescriptions(' 'MakePlug(' 'IPlugAAX::'
)
control='Velmora3::OnParamChange('

aax=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do aax+=("$1"); shift; done
shift || true
others=("$@")
if [ ${#aax[@]} -eq 0 ] || [ ${#others[@]} -eq 0 ]; then
  echo "usage: $0 <AAX libraries...> -- <other binaries...>"
  exit 2
fi

# Defined symbols, demangled, one name per line (address and type removed).
defined() { nm -C --defined-only "$@" 2>/dev/null | sed -nE 's/^[0-9a-fA-F]* *[A-Za-z] (.*)$/\1/p'; }
# A name matches at the start of a symbol or after a space (a return type).
has() { grep -qE "(^| )$(printf '%s' "$1" | sed -E 's/[][().*+?^$|\\]/\\&/g')" <<<"$2"; }

status=0
aax_syms=$(defined "${aax[@]}")
for n in "${names[@]}"; do
  if ! has "$n" "$aax_syms"; then
    echo "missing from the AAX libraries: $n"
    status=1
  fi
done

for bin in "${others[@]}"; do
  syms=$(defined "$bin")
  if ! has "$control" "$syms"; then
    echo "$bin: control symbol $control not found (nm lists nothing useful)"
    status=1
    continue
  fi
  for n in "${names[@]}"; do
    if has "$n" "$syms"; then
      echo "$bin: contains the AAX-only $n"
      status=1
    fi
  done
done
[ $status -eq 0 ] && echo "AAX-only routines: ${#names[@]} names, in the AAX libraries only"
exit $status
