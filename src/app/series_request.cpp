#include "app/series_request.h"

#include "series/series_fit.h"

namespace vor {

SeriesRunFn MakeSeriesRun(SeriesRequest& request) {
  return [&request](CalcJob& job) {
    TParamRecord& r = job.Ws.Working;
    request.Settings.Show(r);
    const std::optional<std::string> refusal =
        request.ShowSettings ? request.ShowSettings(request.Settings, r) : request.Settings.Ok(r);
    if (refusal) {
      request.Refusal = *refusal;
      return;
    }
    job.Host.SetSaveEnabled(false);
    // Every file is read once for the run: what is fitted is what was checked.
    SeriesSpectra spectra(request.Foreign);
    ModelSeriesFitter modelFitter(spectra);
    SeriesRunSetup setup;
    setup.Files = request.Files;
    setup.Base = job.Ws.ActiveBase;
    setup.TempFolder = job.TempFolder;
    setup.Jobs = request.Jobs;
    setup.Statistic = job.Statistic;
    setup.AddSpectraChecked = [&job] { return job.Host.AddSpectraChecked(); };
    setup.AskSumFileName = [&job] { return job.Host.AskSumFileName(); };
    setup.Table = request.Table;
    setup.Foreign = request.Foreign;
    setup.Spectra = &spectra;
    if (request.Warned) setup.Warned = request.Warned;
    // Kept as it goes: a run that ends early still says where its block is.
    setup.BlockWritten = [&request](int start, int count, bool final) {
      request.Result.Simultaneous = true;
      request.Result.BlockStart = start;
      request.Result.BlockRecords = count;
      request.Result.BlockFinal = final;
    };
    SeriesFitter& fitter = request.Fitter ? *request.Fitter : modelFitter;
    request.Result = RunSeries(r, request.Settings, fitter, setup, job.Host, job.Control);
  };
}

}  // namespace vor
